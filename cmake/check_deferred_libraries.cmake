# cmake -DPROGRAM=... -DLIST=... -DREADELF=... -P check_deferred_libraries.cmake
# Run after a link by casoru_check_deferred_libraries (cmake/deferred_libraries.cmake).
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not read the dynamic section of ${PROGRAM}")
endif()
file(STRINGS ${LIST} lines)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[A-Za-z_]")
    continue()
  endif()
  string(FIND "${dynamic}" "[${line}]" at)
  if(at GREATER -1)
    message(FATAL_ERROR "${PROGRAM} links ${line} again: a function of it that the code calls "
      "is missing from ${LIST}: of the program's undefined symbols (nm -D --undefined-only), those the library defines belong there")
  endif()
endforeach()
