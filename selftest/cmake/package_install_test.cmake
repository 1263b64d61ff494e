# The runner as an installed package: installs the build tree to a scratch
# prefix, then builds examples/two_tests against it with each compiler of
# GXX and CLANGXX, in a clean build directory each, and runs it as a program and
# through CTest; then builds its main.cpp without CMake, through pkg-config
# with its file linked into another directory and with the prefix moved
# elsewhere, and runs that.
#
#   cmake -DBUILD_DIR=<build tree> -DEXAMPLE_DIR=<examples/two_tests>
#         -DWORK_DIR=<scratch> -DCONFIG=<configuration> -DGENERATOR=<generator>
#         -DMAKE_PROGRAM=<build tool> -DCXX_COMPILER=<compiler>
#         -DGXX=<g++> -DCLANGXX=<clang++> -DPKG_CONFIG=<pkg-config>
#         -DCXX_FLAGS=<flags> -DEXE_LINKER_FLAGS=<flags>
#         -P package_install_test.cmake
#
# The example is built with this build's flags (sanitizers included) and
# with warnings as errors, so the installed headers must compile cleanly in
# a program that is not this project, whichever compiler built the library.
# A sanitizer's runtime belongs to its compiler: a sanitized build tries
# only its own compiler.

cmake_minimum_required(VERSION 3.25)

# A space in the prefix: the pkg-config file must escape it.
set(prefix "${WORK_DIR}/installed prefix")
file(REMOVE_RECURSE "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/cmake_steps.cmake")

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

set(compilers "${GXX}" "${CLANGXX}")
if(CXX_FLAGS MATCHES "-fsanitize")
  set(compilers "${CXX_COMPILER}")
endif()

# Builds the example with `compiler` in `example_build` and runs it.
function(build_example_with compiler example_build)
  run_step(ignored "${CMAKE_COMMAND}" -S "${EXAMPLE_DIR}" -B "${example_build}"
           -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
           "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_PREFIX_PATH=${prefix}"
           "-DCMAKE_CXX_COMPILER=${compiler}"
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

  # Each is labelled with its kind, as the program lists it.
  run_step(registered "${CMAKE_CTEST_COMMAND}" --test-dir "${example_build}" -C "${CONFIG}" -N
           --show-only=json-v1)
  set(labels "")
  string(JSON count LENGTH "${registered}" tests)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON name GET "${registered}" tests ${index} name)
    test_property(test_labels "${registered}" ${index} LABELS)
    string(REGEX REPLACE "([^\n]*)\n" " \\1" test_labels "${test_labels}")
    string(APPEND labels "${name}:${test_labels}\n")
  endforeach()
  if(NOT labels STREQUAL "adds_small_numbers: unit\njoins_words: unit\n")
    message(FATAL_ERROR "the example's tests and their labels:\n${labels}")
  endif()
endfunction()

foreach(compiler IN LISTS compilers)
  get_filename_component(name "${compiler}" NAME)
  build_example_with("${compiler}" "${WORK_DIR}/build-${name}")
endforeach()

# Without CMake: what pkg-config names is all a build needs. Builds and runs
# main.cpp with each compiler, with the flags pkg-config gives when run with
# the further arguments; `case` names the programs.
function(build_through_pkg_config case)
  run_step(package_flags "${PKG_CONFIG}" ${ARGN} --cflags --libs qor-runner)
  separate_arguments(package_flags UNIX_COMMAND "${package_flags}")
  separate_arguments(build_flags UNIX_COMMAND "${CXX_FLAGS} ${EXE_LINKER_FLAGS}")
  foreach(compiler IN LISTS compilers)
    get_filename_component(name "${compiler}" NAME)
    set(program "${WORK_DIR}/two_tests-${case}-${name}")
    run_step(ignored "${compiler}" ${build_flags} -Wall -Wextra -Wpedantic -Werror
             "${EXAMPLE_DIR}/main.cpp" -o "${program}" ${package_flags})
    run_step(report "${program}")
    if(NOT report MATCHES "\ntest result: ok\\. 2 passed; 0 failed;")
      message(FATAL_ERROR "the example built by ${name} through pkg-config (${case}):\n${report}")
    endif()
  endforeach()
endfunction()

# The file linked into another directory, as a system's pkgconfig directory
# may link it: the prefix is still the one installed to, not one found from
# the link's place.
file(MAKE_DIRECTORY "${WORK_DIR}/linked")
file(CREATE_LINK "${prefix}/lib/pkgconfig/qor-runner.pc" "${WORK_DIR}/linked/qor-runner.pc"
     SYMBOLIC)
set(ENV{PKG_CONFIG_PATH} "${WORK_DIR}/linked")
run_step(linked_prefix "${PKG_CONFIG}" --variable=prefix qor-runner)
string(REPLACE " " "\\ " escaped_prefix "${prefix}")
if(NOT linked_prefix STREQUAL "${escaped_prefix}\n")
  message(FATAL_ERROR "the linked file's prefix is ${linked_prefix}, not ${escaped_prefix}")
endif()
build_through_pkg_config(linked)

# A tree moved after installing, which --define-prefix finds from the place
# of lib/pkgconfig.
set(moved_prefix "${WORK_DIR}/moved prefix")
file(RENAME "${prefix}" "${moved_prefix}")
set(ENV{PKG_CONFIG_PATH} "${moved_prefix}/lib/pkgconfig")
build_through_pkg_config(moved --define-prefix)

file(REMOVE_RECURSE "${WORK_DIR}")
