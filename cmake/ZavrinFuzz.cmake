# The fuzzing build: every library and target of ours is compiled with clang's coverage
# instrumentation for libFuzzer and with AddressSanitizer and UndefinedBehaviorSanitizer; the fuzz
# targets themselves are made in tests/fuzz. Only the JUCE-free code is meant to be built this way.
option(ZAVRIN_FUZZ "Build libFuzzer targets for the readers of outside text (clang only)" OFF)
set(ZAVRIN_FUZZ_SECONDS 60 CACHE STRING "How long each fuzz test runs, in seconds")

if(ZAVRIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZAVRIN_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  if(ZAVRIN_WITH_JUCE)
    message(FATAL_ERROR "ZAVRIN_FUZZ builds only the JUCE-free code: configure with -DZAVRIN_WITH_JUCE=OFF")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
