# examples/sort_tests built against the installed runner and run: its table
# rows and checks pass (the locale test passes or is skipped with its
# reason), its check that fails on purpose shows both values, and CTest
# registers every test and row under the example's prefix.
#
#   cmake -DBUILD_DIR=<build tree> -DEXAMPLE_DIR=<examples/sort_tests>
#         -DWORK_DIR=<scratch> -DCONFIG=<configuration> -DGENERATOR=<generator>
#         -DMAKE_PROGRAM=<build tool> -DCXX_COMPILER=<compiler>
#         -DCXX_FLAGS=<flags> -DEXE_LINKER_FLAGS=<flags>
#         -P sort_example_test.cmake

cmake_minimum_required(VERSION 3.25)

set(prefix "${WORK_DIR}/prefix")
set(example_build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/cmake_steps.cmake")

function(require output pattern what)
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: no match for ${pattern} in\n${output}")
  endif()
endfunction()

run_step(ignored "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
         --config "${CONFIG}")
run_step(ignored "${CMAKE_COMMAND}" -S "${EXAMPLE_DIR}" -B "${example_build}"
         -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
         "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_PREFIX_PATH=${prefix}"
         "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
         "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Wpedantic -Werror"
         "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}")
run_step(ignored "${CMAKE_COMMAND}" --build "${example_build}" --config "${CONFIG}")

set(program "${example_build}/sort_tests")
if(NOT EXISTS "${program}")
  set(program "${example_build}/${CONFIG}/sort_tests")
endif()

run_step(report "${program}" --test-threads 1)
foreach(row IN ITEMS words numbers reversed unique empty_input)
  require("${report}" "\ntest sorts_lines::${row} \\.\\.\\. ok\n" "the table's row ${row}")
endforeach()
require("${report}" "\ntest keeps_every_line_of_a_long_input \\.\\.\\. ok\n" "the expectations")
require("${report}" "\ntest explains_itself \\.\\.\\. ok\n" "the value checks")
require("${report}"
        "\ntest sorts_by_the_german_alphabet \\.\\.\\. (ok|ignored, the de_DE\\.UTF-8 locale is not installed)\n"
        "the locale test")
require("${report}" "\ntest shows_a_failed_check \\.\\.\\. ignored, fails on purpose\n"
        "the failing check, ignored by default")

# Asked for, the failing check shows both values and where they differ.
run_command(status failure "${program}" --include-ignored --exact shows_a_failed_check)
if(status EQUAL 0)
  message(FATAL_ERROR "the failing check passed:\n${failure}")
endif()
string(CONCAT expected
  "check_eq failed: sort keeps the order it was given\n"
  "  left: Run{status 0, \"a\\nb\\n\"}\n"
  " right: Run{status 0, \"b\\na\\n\"}\n")
string(FIND "${failure}" "${expected}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the failed check's text lacks\n${expected}in\n${failure}")
endif()
require("${failure}" "panicked at main\\.cpp:[0-9]+:[0-9]+:\n" "the failed check's position")

# CTest has every test and row under the prefix; the failing one is disabled.
run_step(ctest_report "${CMAKE_CTEST_COMMAND}" --test-dir "${example_build}" -C "${CONFIG}")
foreach(name IN ITEMS sort.sorts_lines::numbers sort.explains_itself
                      sort.keeps_every_line_of_a_long_input)
  require("${ctest_report}" "Test +#[0-9]+: ${name} \\.+ +Passed" "CTest's run of ${name}")
endforeach()
require("${ctest_report}"
        "sort.sorts_by_the_german_alphabet \\.+ *\\**(Passed|Skipped)"
        "CTest's run of the locale test, skipped where the program skips it")
if(report MATCHES "german_alphabet \\.\\.\\. ignored" AND NOT ctest_report MATCHES "german_alphabet \\.+\\*+Skipped")
  message(FATAL_ERROR "CTest did not show the skip:\n${ctest_report}")
endif()
require("${ctest_report}" "sort.shows_a_failed_check \\.+\\*+Not Run \\(Disabled\\)"
        "CTest's disabled failing check")

file(REMOVE_RECURSE "${WORK_DIR}")
