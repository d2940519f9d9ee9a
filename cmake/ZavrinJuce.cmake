# JUCE from Debian's juce-modules-source, compiled once into the static library zavrin_juce.
# Codecs and zlib come from the system through pkg-config instead of JUCE's bundled copies.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZAVRIN_SYSTEM_CODECS REQUIRED IMPORTED_TARGET flac libjpeg libpng zlib libcurl)

# JUCE's X11 window paces its painting with a timer at the display's refresh rate (100 Hz where the
# display names none) that runs from the window's opening to its end, whether or not anything is to be
# painted: an idle window would wake the process hundreds of times a second. On Linux juce_gui_basics
# is compiled from a copy of its unity source in the build tree that takes two of its files from
# patched copies (cmake/juce-patches/linux-window-frame-timer-rests.patch): the timer rests while
# there is nothing to paint and no vblank listener, and a repaint wakes it. The patch is applied here,
# at configure time, to the Debian sources; a JUCE whose files it does not fit stops the configure.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(zavrin_gui_basics "${JUCE_MODULES_DIR}/juce_gui_basics")
  set(zavrin_juce_patch "${CMAKE_CURRENT_LIST_DIR}/juce-patches/linux-window-frame-timer-rests.patch")
  set(zavrin_juce_patched_files native/juce_linux_Windowing.cpp windows/juce_VBlankAttachement.cpp)
  set(zavrin_juce_stage "${CMAKE_BINARY_DIR}/juce-patched/stage")
  set(zavrin_juce_patched "${CMAKE_BINARY_DIR}/juce-patched/juce_gui_basics")
  find_program(ZAVRIN_PATCH_PROGRAM patch REQUIRED)
  file(REMOVE_RECURSE "${zavrin_juce_stage}")
  # The sources have Windows line ends; the patch is written against the same text with Unix ones.
  foreach(file IN LISTS zavrin_juce_patched_files)
    file(READ "${zavrin_gui_basics}/${file}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${zavrin_juce_stage}/${file}" "${text}")
  endforeach()
  execute_process(COMMAND "${ZAVRIN_PATCH_PROGRAM}" -p1 --batch --forward --no-backup-if-mismatch
                          -i "${zavrin_juce_patch}"
                  WORKING_DIRECTORY "${zavrin_juce_stage}" RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The JUCE patch ${zavrin_juce_patch} does not fit ${zavrin_gui_basics}:\n${output}")
  endif()
  # The unity source names every other file of the module by its full path, the patched ones by
  # their place beside it.
  file(READ "${zavrin_gui_basics}/juce_gui_basics.cpp" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "#include \"" "#include \"${zavrin_gui_basics}/" text "${text}")
  foreach(file IN LISTS zavrin_juce_patched_files)
    string(FIND "${text}" "#include \"${zavrin_gui_basics}/${file}\"" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "juce_gui_basics.cpp no longer includes ${file}")
    endif()
    string(REPLACE "#include \"${zavrin_gui_basics}/${file}\"" "#include \"${file}\"" text "${text}")
  endforeach()
  file(WRITE "${zavrin_juce_stage}/juce_gui_basics.cpp" "${text}")
  # Copied only when changed, so a configure does not rebuild the module.
  foreach(file IN LISTS zavrin_juce_patched_files ITEMS juce_gui_basics.cpp)
    get_filename_component(folder "${zavrin_juce_patched}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${zavrin_juce_stage}/${file}" "${zavrin_juce_patched}/${file}" ONLY_IF_DIFFERENT)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${zavrin_gui_basics}/${file}")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${zavrin_juce_patch}")
  get_target_property(sources juce_gui_basics INTERFACE_SOURCES)
  list(TRANSFORM sources REPLACE "^.*/juce_gui_basics/juce_gui_basics\\.cpp$" "${zavrin_juce_patched}/juce_gui_basics.cpp")
  if(NOT sources MATCHES "juce-patched")
    message(FATAL_ERROR "juce_gui_basics is not compiled from juce_gui_basics.cpp any more: ${sources}")
  endif()
  set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES "${sources}")
endif()

add_library(zavrin_juce STATIC EXCLUDE_FROM_ALL)
target_link_libraries(zavrin_juce
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
    juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
    juce::juce_audio_processors juce::juce_audio_utils
  PUBLIC
    juce::juce_recommended_config_flags
    PkgConfig::ZAVRIN_SYSTEM_CODECS)
target_compile_definitions(zavrin_juce
  PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 JUCE_WEB_BROWSER=0 JUCE_USE_CURL=1 JUCE_USE_OGGVORBIS=0
    JUCE_INCLUDE_FLAC_CODE=0 JUCE_INCLUDE_JPEGLIB_CODE=0 JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0 JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1 JUCE_MODAL_LOOPS_PERMITTED=0
    # Linux audio through ALSA and JACK; JUCE opens libjack at run time, so a machine without a JACK
    # server still starts (it offers ALSA only). Its JACK client (and so its ports) is called Zavrin.
    JUCE_ALSA=1 JUCE_JACK=1 "JUCE_JACK_CLIENT_NAME=\"Zavrin\"")
# juce_cryptography (SHA-256 of the installation identity) is one more unit of the same library rather
# than a linked module, which would add a definition to every other module's unit and rebuild them all.
target_sources(zavrin_juce PRIVATE "${JUCE_MODULES_DIR}/juce_cryptography/juce_cryptography.cpp")
# The plug-in wrappers ask which modules are present (the standalone one needs juce_audio_utils); the
# modules say so only to whoever links them directly, so zavrin_juce says it for them.
set(zavrin_juce_modules juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_gui_extra juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
    juce_audio_utils juce_cryptography)
list(TRANSFORM zavrin_juce_modules PREPEND "JUCE_MODULE_AVAILABLE_" OUTPUT_VARIABLE zavrin_juce_available)
list(TRANSFORM zavrin_juce_available APPEND "=1")
target_compile_definitions(zavrin_juce PUBLIC ${zavrin_juce_available})
# Whoever links zavrin_juce sees the modules' headers and settings without compiling them again.
target_include_directories(zavrin_juce INTERFACE $<TARGET_PROPERTY:zavrin_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(zavrin_juce INTERFACE $<TARGET_PROPERTY:zavrin_juce,COMPILE_DEFINITIONS>)
