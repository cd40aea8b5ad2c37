# Runs qmllint over the QML of the application's QML modules against the
# modules the build wrote (their qmldir and type descriptions). Fails on every
# finding, errors and warnings alike down to an unused import, and lists each.
# Where this qmllint is wrong, the line says so: a comment with the reason and
# `// qmllint disable <kind>`.
#
#   cmake -DQMLLINT=<qmllint> -DQML_DIR=<build>/qml -DSOURCE_DIR=<source root> -P tests/qml/lint.cmake
foreach(var QMLLINT QML_DIR SOURCE_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "pass -D${var}=…")
  endif()
endforeach()
# Every QML file of the application belongs to a module (see app/CMakeLists.txt).
file(GLOB_RECURSE files ${SOURCE_DIR}/app/*.qml)
execute_process(COMMAND ${QMLLINT} -I ${QML_DIR} --json - ${files}
  OUTPUT_VARIABLE report RESULT_VARIABLE exitCode ERROR_VARIABLE stderr)
string(JSON fileCount ERROR_VARIABLE jsonError LENGTH "${report}" files)
if(jsonError)
  message(FATAL_ERROR "qmllint gave no report (exit ${exitCode}): ${stderr}")
endif()
set(findings "")
math(EXPR last "${fileCount} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${report}" files ${i} filename)
  string(JSON count LENGTH "${report}" files ${i} warnings)
  if(count EQUAL 0)
    continue()
  endif()
  math(EXPR lastWarning "${count} - 1")
  foreach(j RANGE ${lastWarning})
    string(JSON type GET "${report}" files ${i} warnings ${j} type)
    string(JSON message GET "${report}" files ${i} warnings ${j} message)
    string(JSON line ERROR_VARIABLE noLine GET "${report}" files ${i} warnings ${j} line)
    string(REPLACE ";" "\\;" message "${message}")
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${name})
    list(APPEND findings "${shown}:${line}: ${type}: ${message}")
  endforeach()
endforeach()
if(findings)
  list(LENGTH findings findingCount)
  list(JOIN findings "\n  " text)
  message(FATAL_ERROR "qmllint has ${findingCount} findings:\n  ${text}")
endif()
message(STATUS "${fileCount} QML files lint clean")
