# runner_discover_tests(<target>
#                       [EXTRA_ARGS <arg>...]
#                       [TEST_LAUNCHER <command> <arg>...]
#                       [PROPERTIES <name> <value>...]
#                       [DISCOVERY_TIMEOUT <seconds>])
#
# Registers one CTest test per test of a program built on the runner. Each
# time <target> is built, it is asked for its tests
# (`<program> --list --format json -Z unstable-options` with QOR_TEST_PREVIEW
# set), and every listed test becomes a CTest test of the same name that runs
# `<TEST_LAUNCHER>... <program> --exact <name> <EXTRA_ARGS>...`. Tests the
# program marks as ignored are registered as DISABLED. The launcher, when
# given, starts the tests only; the listing runs the program directly.
#
# PROPERTIES are set on every registered test; the entries of an ENVIRONMENT
# property are also the environment of the listing. Values may hold generator
# expressions, e.g. ENVIRONMENT "TOOL=$<TARGET_FILE:tool>".
#
# A listing that fails, or that takes longer than DISCOVERY_TIMEOUT seconds
# (default 20), fails the build and shows what the program wrote.

include_guard(GLOBAL)

set(_RUNNER_ADD_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/RunnerAddTests.cmake")

# `value` as a CMake bracket argument whose closing bracket cannot occur in it.
function(_runner_bracket out value)
  set(equals "=")
  while(TRUE)
    string(LENGTH "${value}" length)
    string(FIND "${value}]${equals}]" "]${equals}]" close)
    if(close EQUAL length)
      break()
    endif()
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
endfunction()

function(runner_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISCOVERY_TIMEOUT"
                        "EXTRA_ARGS;TEST_LAUNCHER;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "runner_discover_tests: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "runner_discover_tests: ${target} is not a target")
  endif()
  if(NOT DEFINED arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 20)
  endif()

  # The settings of the listing script, as CMake code: variables it reads
  # and the environment the program is listed in. Arguments and properties
  # are kept as ready-quoted code, so that values holding semicolons or
  # brackets reach the test file unchanged.
  set(test_arguments "")
  foreach(argument IN LISTS arg_EXTRA_ARGS)
    _runner_bracket(quoted "${argument}")
    string(APPEND test_arguments " ${quoted}")
  endforeach()

  set(test_launcher "")
  foreach(argument IN LISTS arg_TEST_LAUNCHER)
    _runner_bracket(quoted "${argument}")
    string(APPEND test_launcher "${quoted} ")
  endforeach()

  set(test_properties "")
  set(settings "")
  set(working_directory "${CMAKE_CURRENT_BINARY_DIR}")
  set(is_name TRUE)
  foreach(item IN LISTS arg_PROPERTIES)
    _runner_bracket(quoted "${item}")
    string(APPEND test_properties " ${quoted}")
    if(is_name)
      set(name "${item}")
      set(is_name FALSE)
      continue()
    endif()
    set(is_name TRUE)
    if(name STREQUAL "WORKING_DIRECTORY")
      set(working_directory "${item}")
    elseif(name STREQUAL "ENVIRONMENT")
      foreach(entry IN LISTS item)
        if(entry MATCHES "^([^=]+)=(.*)$")
          _runner_bracket(value "${CMAKE_MATCH_2}")
          string(APPEND settings "set(ENV{${CMAKE_MATCH_1}} ${value})\n")
        endif()
      endforeach()
    endif()
  endforeach()
  if(NOT is_name)
    message(FATAL_ERROR "runner_discover_tests: PROPERTIES takes pairs of name and value")
  endif()

  # Multi-config generators build, and ctest runs, one configuration at a time.
  set(file_prefix "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(settings_file "${file_prefix}_discovery-$<CONFIG>.cmake")
    set(tests_file "${file_prefix}_tests-$<CONFIG>.cmake")
    set(ctest_tests_file "${file_prefix}_tests-\${CTEST_CONFIGURATION_TYPE}.cmake")
  else()
    set(settings_file "${file_prefix}_discovery.cmake")
    set(tests_file "${file_prefix}_tests.cmake")
    set(ctest_tests_file "${tests_file}")
  endif()

  foreach(variable IN ITEMS tests_file working_directory test_launcher test_arguments
                            test_properties)
    _runner_bracket(quoted "${${variable}}")
    string(APPEND settings "set(runner_${variable} ${quoted})\n")
  endforeach()
  _runner_bracket(quoted "$<TARGET_FILE:${target}>")
  string(APPEND settings "set(runner_executable ${quoted})\n")
  string(APPEND settings "set(runner_timeout ${arg_DISCOVERY_TIMEOUT})\n")
  file(GENERATE OUTPUT "${settings_file}"
       CONTENT "# Written by runner_discover_tests(${target}).\n${settings}")

  # A change of the settings or of the script relinks the program, which
  # lists it anew.
  set_property(TARGET ${target} APPEND
               PROPERTY LINK_DEPENDS "${settings_file}" "${_RUNNER_ADD_TESTS_SCRIPT}")
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DRUNNER_DISCOVERY_SETTINGS=${settings_file}"
            -P "${_RUNNER_ADD_TESTS_SCRIPT}"
    BYPRODUCTS "${tests_file}"
    COMMENT "Listing the tests of ${target}"
    VERBATIM)

  # Before the first build there is nothing to include: a placeholder test
  # says so when run.
  set(include_file "${file_prefix}_include.cmake")
  file(WRITE "${include_file}"
       "if(EXISTS \"${ctest_tests_file}\")\n"
       "  include(\"${ctest_tests_file}\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
