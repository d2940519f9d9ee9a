# JUCE from Debian's juce-modules-source, compiled once into the static library zavrin_juce.
# Codecs and zlib come from the system through pkg-config instead of JUCE's bundled copies.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZAVRIN_SYSTEM_CODECS REQUIRED IMPORTED_TARGET flac libjpeg libpng zlib libcurl)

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
