# Run after a program built on the runner is linked, or by ctest before it
# runs the tests (see RunnerDiscoverTests.cmake): lists the program's tests
# as JSON lines and writes the CTest file that registers each listed test.
#
#   cmake -DRUNNER_DISCOVERY_SETTINGS=<file> -P RunnerAddTests.cmake
#
# The settings file sets the program's listing environment and the variables
# runner_executable, runner_tests_file, runner_working_directory,
# runner_timeout, runner_test_prefix / runner_test_suffix (of CTest names),
# runner_test_labels (a list), and runner_test_launcher /
# runner_test_arguments / runner_test_properties (CMake code, already quoted).

cmake_minimum_required(VERSION 3.25)

include("${RUNNER_DISCOVERY_SETTINGS}")
include("${CMAKE_CURRENT_LIST_DIR}/RunnerDiscoverTests.cmake")

set(ENV{QOR_TEST_PREVIEW} 1)
# Each listed test carries its kind too.
set(ENV{QOR_LIST_TEST_TYPE} 1)
execute_process(
  COMMAND "${runner_executable}" --list --format json -Z unstable-options
  WORKING_DIRECTORY "${runner_working_directory}"
  TIMEOUT ${runner_timeout}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  # A stale file would register tests that no longer match the program.
  file(REMOVE "${runner_tests_file}")
  set(output "")
  if(NOT errors STREQUAL "")
    string(APPEND output "\nstandard error:\n${errors}")
  endif()
  if(NOT listing STREQUAL "")
    string(APPEND output "\nstandard output:\n${listing}")
  endif()
  message(FATAL_ERROR
    "Listing the tests failed (${status}): QOR_TEST_PREVIEW=1 "
    "${runner_executable} --list --format json -Z unstable-options\n${output}")
endif()

# A test that skips itself at run time (runner::skip) ends with status 0 and
# counts as ignored; CTest shows it as skipped when its output matches one of
# these, what each console format prints for such a run of one test: the
# summary line of the pretty and terse reports, the last JSON line, the
# counts of the JUnit test suite. A semicolon inside one would split it.
set(skip_expressions
  [[test result: ok\. 0 passed. 0 failed. 1 ignored.]]
  [["type": "suite", "event": "ok", "passed": 0, "failed": 0, "ignored": 1,]]
  [[<testsuite [^>]* failures="0" tests="1" skipped="1" >]])
_runner_bracket(skip_expressions "${skip_expressions}")

set(code "# Written after building ${runner_executable}; do not edit.\n")
set(rest "${listing}")
while(NOT rest STREQUAL "")
  string(FIND "${rest}" "\n" end)
  if(end EQUAL -1)
    set(line "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${rest}" ${end} -1 rest)
  endif()
  if(line STREQUAL "")
    continue()
  endif()

  string(JSON event ERROR_VARIABLE error GET "${line}" event)
  if(error)
    file(REMOVE "${runner_tests_file}")
    message(FATAL_ERROR
      "The listing of ${runner_executable} holds a line that is not a JSON event: ${error}\n${line}")
  endif()
  string(JSON type GET "${line}" type)
  # Listed benchmarks run only with --bench; CTest gets the tests.
  if(NOT event STREQUAL "discovered" OR NOT type STREQUAL "test")
    continue()
  endif()
  string(JSON name GET "${line}" name)
  string(JSON ignored GET "${line}" ignore)
  string(JSON source_path GET "${line}" source_path)
  string(JSON start_line GET "${line}" start_line)
  # A program that does not know the request lists no kind.
  string(JSON test_type ERROR_VARIABLE no_test_type GET "${line}" test_type)

  _runner_bracket(ctest_name "${runner_test_prefix}${name}${runner_test_suffix}")
  _runner_bracket(test "${name}")
  _runner_bracket(program "${runner_executable}")
  _runner_bracket(position "${source_path}:${start_line}")
  string(APPEND code
         "add_test(${ctest_name} ${runner_test_launcher}${program} --exact ${test}${runner_test_arguments})\n"
         "set_tests_properties(${ctest_name} PROPERTIES DEF_SOURCE_LINE ${position})\n"
         "set_tests_properties(${ctest_name} PROPERTIES SKIP_REGULAR_EXPRESSION "
         "${skip_expressions})\n")
  if(ignored)
    string(APPEND code "set_tests_properties(${ctest_name} PROPERTIES DISABLED TRUE)\n")
  endif()
  if(NOT runner_test_properties STREQUAL "")
    string(APPEND code "set_tests_properties(${ctest_name} PROPERTIES${runner_test_properties})\n")
  endif()
  if(NOT no_test_type)
    set(labels ${runner_test_labels} ${test_type})
    _runner_bracket(labels "${labels}")
    string(APPEND code "set_tests_properties(${ctest_name} PROPERTIES LABELS ${labels})\n")
  endif()
endwhile()

file(WRITE "${runner_tests_file}" "${code}")
