# The thread-checking build: every library and target of ours, JUCE included, is compiled with clang's
# or gcc's ThreadSanitizer, so that the test of the window polling while the audio thread renders
# reports any data race between the two. Configure a build folder of its own with -DZAVRIN_TSAN=ON
# and build the test_ui_main_threads target there (scripts/tsan does both).
option(ZAVRIN_TSAN "Build with ThreadSanitizer (the threads test of the main window)" OFF)

if(ZAVRIN_TSAN)
  if(ZAVRIN_SANITIZE OR ZAVRIN_FUZZ)
    message(FATAL_ERROR "ZAVRIN_TSAN cannot be combined with ZAVRIN_SANITIZE or ZAVRIN_FUZZ (one sanitizer runtime per build)")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
