# Precompiled outside headers (cmake/precompiled/): the Qt, coroutine, JSON
# and GoogleTest headers that nearly every file includes are parsed once for
# the application's layers and once for the test programs, instead of once per
# file. Each group shares one header build, so its targets must keep the same
# compile flags; GCC refuses a header built with other flags (-Winvalid-pch).
# Off by default: a unity batch already reads each outside header once, and
# mapping the 170 MB header into every batch cost more than it saved (a
# batch of the core layer compiled in 38.6 s of CPU without it, 61.8 s with).
option(CASORU_PCH "Precompile the outside headers most files include" OFF)

function(casoru_targets_of dir type pattern out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(t ${targets})
    get_target_property(kind ${t} TYPE)
    if(kind STREQUAL type AND t MATCHES "${pattern}")
      list(APPEND found ${t})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Called once every target exists.
function(casoru_add_precompiled_headers)
  # The fuzzing build compiles with its own compiler and flags and has no
  # test programs.
  if(NOT CASORU_PCH OR CASORU_FUZZ)
    return()
  endif()
  set(pch ${CMAKE_SOURCE_DIR}/cmake/precompiled)

  casoru_targets_of(${CMAKE_SOURCE_DIR}/app STATIC_LIBRARY "^casoru_" layers)
  list(POP_FRONT layers first)
  target_precompile_headers(${first} PRIVATE ${pch}/app_headers.h)
  foreach(t ${layers})
    target_precompile_headers(${t} REUSE_FROM ${first})
  endforeach()

  target_precompile_headers(test_support PRIVATE ${pch}/test_headers.h)
  casoru_targets_of(${CMAKE_SOURCE_DIR}/tests EXECUTABLE "^test_" groups)
  foreach(t ${groups})
    target_precompile_headers(${t} REUSE_FROM test_support)
  endforeach()
endfunction()
