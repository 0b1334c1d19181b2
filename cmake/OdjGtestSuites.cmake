# Run by CTest before it runs a test program's suites (the include file odj_add_tests writes): when
# the program is newer than its list, asks it for its tests (--gtest_list_tests) and writes one CTest
# entry per test suite, each running `<program> --gtest_filter=<suite>.*` in a process of its own.
#
# A suite, not a test, is the unit of a process: starting a test program loads its libraries (the
# codecs alone pull in a hundred and more), which costs more than most of its tests. The fixtures
# start every test from a fresh root and reset every area, so the tests of a suite do not lean on
# one another; a suite that fails shows every test's output. A test that starts real threads is not
# run this way: those threads can outlive it (odj_add_tests gives each such test a process).
#
# Variables: EXE, OUT (the list to write), LABEL, TIMEOUT (seconds per test), SUITE_TIMEOUT_CAP,
# WORKDIR, SOURCE_DIR, LIST_TIMEOUT.
if(EXISTS "${OUT}" AND NOT "${EXE}" IS_NEWER_THAN "${OUT}")
  return()
endif()

execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  TIMEOUT ${LIST_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_error
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  # The program cannot even list its tests: one entry that runs it whole fails and shows why.
  file(WRITE "${OUT}" "add_test([=[${EXE}]=] [==[${EXE}]==])\n"
    "set_tests_properties([=[${EXE}]=] PROPERTIES LABELS ${LABEL} TIMEOUT ${TIMEOUT} "
    "WORKING_DIRECTORY [==[${WORKDIR}]==])\n")
  return()
endif()

# The listing: a suite's line ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."), then its tests,
# indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(suite AND line MATCHES "^  [^ ]")
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  # Long enough for every test of the suite at one test's limit, up to the cap: only a hung
  # suite meets it.
  math(EXPR limit "${TIMEOUT} * ${count_${suite}}")
  if(limit LESS TIMEOUT)
    set(limit ${TIMEOUT})
  endif()
  if(limit GREATER SUITE_TIMEOUT_CAP)
    set(limit ${SUITE_TIMEOUT_CAP})
  endif()
  string(APPEND script
    "add_test([=[${suite}]=] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([=[${suite}]=] PROPERTIES LABELS ${LABEL} TIMEOUT ${limit} "
    "WORKING_DIRECTORY [==[${WORKDIR}]==] ENVIRONMENT [==[ODJ_SOURCE_DIR=${SOURCE_DIR}]==])\n")
endforeach()
file(WRITE "${OUT}" "${script}")
