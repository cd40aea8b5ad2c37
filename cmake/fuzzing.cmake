# CASORU_FUZZ=ON: the build folder of scripts/fuzz. Clang instruments what we
# compile for libFuzzer's coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer; only the fuzz targets and the libraries they
# link are built (the suite and the application are not).
option(CASORU_FUZZ "Build the libFuzzer targets of fuzz/ (clang; scripts/fuzz)" OFF)

if(CASORU_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CASORU_FUZZ needs clang (scripts/fuzz configures it)")
  endif()
  if(CASORU_SANITIZE)
    message(FATAL_ERROR "CASORU_FUZZ brings its own sanitizers; leave CASORU_SANITIZE off")
  endif()
  # Without the function-type check: clang 14 cannot emit it beside the
  # coverage counters in coroutines ("Cannot represent a difference across
  # sections"); the suite's sanitized build has no such check either.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
