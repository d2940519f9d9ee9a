# The thread-checking build: every library and target of ours, JUCE included, is compiled with clang's
# or gcc's ThreadSanitizer, so that the test of the window polling while the audio thread renders
# reports any data race between the two. Configure a build folder of its own with -DZAVRIN_TSAN=ON
# and build the test_ui_main_threads target there (scripts/tsan does both).
option(ZAVRIN_TSAN "Build with ThreadSanitizer (the threads test of the main window)" OFF)

if(ZAVRIN_TSAN)
  if(ZAVRIN_SANITIZE OR ZAVRIN_FUZZ)
    message(FATAL_ERROR "ZAVRIN_TSAN cannot be combined with ZAVRIN_SANITIZE or ZAVRIN_FUZZ (one sanitizer runtime per build)")
  endif()
  # The resource generator is left out: it renders audio at build time through fluidsynth's OpenMP
  # threads, which are not instrumented and so report false races, and none of our code runs in it.
  set(zavrin_tsan_skip "$<IN_LIST:$<TARGET_PROPERTY:NAME>,resgen;zavrin_resgen>")
  # GCC warns that the sanitizer does not model standalone fences; the one fenced structure (the
  # published MIDI maps) keeps every word atomic, so the sanitizer still sees no plain shared data there.
  add_compile_options("$<$<NOT:${zavrin_tsan_skip}>:-fsanitize=thread;-fno-omit-frame-pointer;-Wno-tsan>")
  add_link_options("$<$<NOT:${zavrin_tsan_skip}>:-fsanitize=thread>")
endif()
