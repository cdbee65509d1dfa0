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
set(script "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column: "Suite." or "Prefix/Suite/0.  # TypeParam = ..."
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${suite} (${PROGRAM})")
    string(APPEND script
      "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES\n"
      "  WORKING_DIRECTORY [==[${DIR}]==]\n"
      "  ENVIRONMENT [==[CLIENT_SOURCE_DIR=${SOURCE_DIR}]==]\n"
      "  LABELS [==[${LABEL}]==] TIMEOUT 300\n"
      "  SKIP_REGULAR_EXPRESSION [==[${skip_regex}]==])\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
