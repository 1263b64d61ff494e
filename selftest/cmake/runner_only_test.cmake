# The project configured with QOR_RUNNER_ONLY, with nlohmann-json and
# GoogleTest out of reach: the configuration succeeds and its build holds the
# runner library and its installation, and no program, tool or self-test.
#
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch> -DGENERATOR=<generator>
#         -DMAKE_PROGRAM=<build tool> -DCXX_COMPILER=<compiler>
#         -P runner_only_test.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/cmake_steps.cmake")

run_step(ignored "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}"
         "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
         -DQOR_RUNNER_ONLY=ON -DBUILD_TESTING=ON
         -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)

# The build's own targets at the top of the tree, without the ones every
# build has.
run_step(help "${CMAKE_COMMAND}" --build "${WORK_DIR}" --target help)
string(REGEX MATCHALL "[^\n]+" lines "${help}")
list(FILTER lines INCLUDE REGEX "^[^/ ]+: ")
list(FILTER lines EXCLUDE REGEX
     "^(all|test|install|list_install_components|edit_cache|rebuild_cache|clean|help|build.ninja):")
list(JOIN lines "\n" targets)
if(NOT targets STREQUAL "libqor_runner.a: phony\nrunner: phony")
  message(FATAL_ERROR "the runner alone builds more than the runner:\n${targets}")
endif()

# Installing it installs the package and its pkg-config file.
file(STRINGS "${WORK_DIR}/runner/cmake_install.cmake" installed REGEX "QorRunnerConfig.cmake|qor-runner.pc")
list(LENGTH installed count)
if(count LESS 2)
  message(FATAL_ERROR "the runner's installation lacks its package files:\n${installed}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
