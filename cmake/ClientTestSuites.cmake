# Run at test time (from the program's CTest include file): lists the test
# suites of a test program and writes one CTest test per suite, named
# "<suite> (<program>)", that runs the suite's cases in one process.
#
# Inputs: EXE, PROGRAM, DIR (working directory), OUT (the file written),
# LABEL, SOURCE_DIR.
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} could not list its tests (${result}):\n${listing}${listing_errors}")
endif()

# A suite that only skips is reported as skipped; a suite with a passing or a
# failing case is not (a plain "[  SKIPPED ]" match would hide failures).
set(skip_regex "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")

string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
# A suite gets the time a case alone had (300 s) for each of its cases, up to
# 30 minutes: a loaded machine slows every case, and a suite's cases share
# one budget.
set(script "")
set(suite "")
macro(client_emit_suite)
  if(NOT suite STREQUAL "")
    math(EXPR timeout "300 * ${cases}")
    if(timeout LESS 300)
      set(timeout 300)
    elseif(timeout GREATER 1800)
      set(timeout 1800)
    endif()
    set(name "${suite} (${PROGRAM})")
    string(APPEND script
      "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES\n"
      "  WORKING_DIRECTORY [==[${DIR}]==]\n"
      "  ENVIRONMENT [==[CLIENT_SOURCE_DIR=${SOURCE_DIR}]==]\n"
      "  LABELS [==[${LABEL}]==] TIMEOUT ${timeout}\n"
      "  SKIP_REGULAR_EXPRESSION [==[${skip_regex}]==])\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  # Suite lines start in the first column: "Suite." or "Prefix/Suite/0.  # TypeParam = ...";
  # their cases follow, indented.
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(next "${CMAKE_MATCH_1}")
    client_emit_suite()
    set(suite "${next}")
    set(cases 0)
  elseif(line MATCHES "^  [^ ]" AND NOT suite STREQUAL "")
    math(EXPR cases "${cases} + 1")
  endif()
endforeach()
client_emit_suite()
file(WRITE "${OUT}" "${script}")
