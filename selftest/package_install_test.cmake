# The runner as an installed package: installs the build tree to a scratch
# prefix, then configures examples/two_tests against it in a clean build
# directory, builds it and runs it, as a program and through CTest.
#
#   cmake -DBUILD_DIR=<build tree> -DEXAMPLE_DIR=<examples/two_tests>
#         -DWORK_DIR=<scratch> -DCONFIG=<configuration> -DGENERATOR=<generator>
#         -DMAKE_PROGRAM=<build tool> -DCXX_COMPILER=<compiler>
#         -DCXX_FLAGS=<flags> -DEXE_LINKER_FLAGS=<flags>
#         -P package_install_test.cmake
#
# The example is built with this build's compiler and flags (sanitizers
# included) and with warnings as errors, so the installed headers must
# compile cleanly in a program that is not this project.

cmake_minimum_required(VERSION 3.25)

set(prefix "${WORK_DIR}/prefix")
set(example_build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")

# Runs a command; a failure ends the test with everything it printed.
function(run_step out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\nended with ${status}:\n${output}${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

run_step(ignored "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
         --config "${CONFIG}")

# Every header the installed ones include is installed too.
file(GLOB headers "${prefix}/include/runner/*.hpp")
if(NOT headers)
  message(FATAL_ERROR "no headers under ${prefix}/include/runner")
endif()
foreach(header IN LISTS headers)
  file(STRINGS "${header}" includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT EXISTS "${prefix}/include/${included}")
      message(FATAL_ERROR "${header} includes ${included}, which is not installed")
    endif()
  endforeach()
endforeach()

run_step(ignored "${CMAKE_COMMAND}" -S "${EXAMPLE_DIR}" -B "${example_build}"
         -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
         "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_PREFIX_PATH=${prefix}"
         "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
         "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Wpedantic -Werror"
         "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}")
file(STRINGS "${example_build}/CMakeCache.txt" found REGEX "^QorRunner_DIR:")
if(NOT found STREQUAL "QorRunner_DIR:PATH=${prefix}/lib/cmake/QorRunner")
  message(FATAL_ERROR "the example found another package: ${found}")
endif()

run_step(ignored "${CMAKE_COMMAND}" --build "${example_build}" --config "${CONFIG}")

# Multi-config generators put the program in a directory per configuration.
set(program "${example_build}/two_tests")
if(NOT EXISTS "${program}")
  set(program "${example_build}/${CONFIG}/two_tests")
endif()
run_step(report "${program}")
if(NOT report MATCHES "\ntest result: ok\\. 2 passed; 0 failed;")
  message(FATAL_ERROR "the example's report:\n${report}")
endif()

# QOR_TEST gave each test the position of its name in main.cpp.
run_step(listing "${CMAKE_COMMAND}" -E env QOR_TEST_PREVIEW=1
         "${program}" --list --format json -Z unstable-options)
foreach(position IN ITEMS
    [["name": "adds_small_numbers", .*"source_path": "main.cpp", "start_line": 13, "start_col": 10, "end_line": 13, "end_col": 28 }]]
    [["name": "joins_words", .*"source_path": "main.cpp", "start_line": 17, "start_col": 10, "end_line": 17, "end_col": 21 }]])
  if(NOT listing MATCHES "${position}")
    message(FATAL_ERROR "the example's listing lacks ${position}:\n${listing}")
  endif()
endforeach()

# The installed discovery module registered each of its tests with CTest.
run_step(ctest_report "${CMAKE_CTEST_COMMAND}" --test-dir "${example_build}" -C "${CONFIG}")
foreach(name IN ITEMS adds_small_numbers joins_words)
  if(NOT ctest_report MATCHES "Test +#[0-9]+: ${name} \\.+ +Passed")
    message(FATAL_ERROR "CTest did not run ${name} of the example:\n${ctest_report}")
  endif()
endforeach()
if(NOT ctest_report MATCHES "100% tests passed, 0 tests failed out of 2\n")
  message(FATAL_ERROR "the example's CTest run:\n${ctest_report}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
