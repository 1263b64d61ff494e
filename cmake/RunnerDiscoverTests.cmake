# runner_discover_tests(<target>
#                       [EXTRA_ARGS <arg>...]
#                       [TEST_LAUNCHER <command> <arg>...]
#                       [TEST_PREFIX <text>]
#                       [TEST_SUFFIX <text>]
#                       [PROPERTIES <name> <value>...]
#                       [DISCOVERY_TIMEOUT <seconds>]
#                       [DISCOVERY_MODE <POST_BUILD|PRE_TEST>])
#
# Registers one CTest test per test of a program built on the runner. The
# program is asked for its tests
# (`<program> --list --format json -Z unstable-options` with QOR_TEST_PREVIEW
# set), and every listed test becomes a CTest test named
# `<TEST_PREFIX><name><TEST_SUFFIX>` that runs
# `<TEST_LAUNCHER>... <program> --exact <name> <EXTRA_ARGS>...`. Tests the
# program marks as ignored are registered as DISABLED; each test is labelled
# with its kind (unit, integration, doctest) beside any LABELS of PROPERTIES,
# and its property DEF_SOURCE_LINE holds the position of its name as
# "<source path>:<line>". The launcher, when given, starts the tests only;
# the listing runs the program directly.
#
# DISCOVERY_MODE POST_BUILD (the default) lists the program each time it is
# built; PRE_TEST lists it when ctest runs, if it is newer than the last
# listing (as is a program that another machine runs, or one whose build
# must not run it).
#
# PROPERTIES are set on every registered test; the entries of an ENVIRONMENT
# property are also the environment of the listing. Values may hold generator
# expressions, e.g. ENVIRONMENT "TOOL=$<TARGET_FILE:tool>".
#
# A listing that fails, or that takes longer than DISCOVERY_TIMEOUT seconds
# (default 20), shows what the program wrote and fails the build (POST_BUILD)
# or ctest (PRE_TEST).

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
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
                        "DISCOVERY_TIMEOUT;DISCOVERY_MODE;TEST_PREFIX;TEST_SUFFIX"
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
  if(NOT DEFINED arg_DISCOVERY_MODE)
    set(arg_DISCOVERY_MODE POST_BUILD)
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR
      "runner_discover_tests: DISCOVERY_MODE is POST_BUILD or PRE_TEST, not ${arg_DISCOVERY_MODE}")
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
  # The labels given, which each test's kind joins.
  set(test_labels "")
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
    elseif(name STREQUAL "LABELS")
      set(test_labels "${item}")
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
  set(test_prefix "${arg_TEST_PREFIX}")
  set(test_suffix "${arg_TEST_SUFFIX}")

  # Multi-config generators build, and ctest runs, one configuration at a time.
  set(file_prefix "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(config_suffix "-$<CONFIG>")
    set(ctest_config_suffix "-\${CTEST_CONFIGURATION_TYPE}")
  else()
    set(config_suffix "")
    set(ctest_config_suffix "")
  endif()
  set(settings_file "${file_prefix}_discovery${config_suffix}.cmake")
  set(tests_file "${file_prefix}_tests${config_suffix}.cmake")

  foreach(variable IN ITEMS tests_file working_directory test_launcher test_arguments
                            test_properties test_labels test_prefix test_suffix)
    _runner_bracket(quoted "${${variable}}")
    string(APPEND settings "set(runner_${variable} ${quoted})\n")
  endforeach()
  _runner_bracket(quoted "$<TARGET_FILE:${target}>")
  string(APPEND settings "set(runner_executable ${quoted})\n")
  string(APPEND settings "set(runner_timeout ${arg_DISCOVERY_TIMEOUT})\n")
  file(GENERATE OUTPUT "${settings_file}"
       CONTENT "# Written by runner_discover_tests(${target}).\n${settings}")

  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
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
    set(ctest_file "${file_prefix}_tests${ctest_config_suffix}.cmake")
  else()
    # ctest lists the program when its tests are older than the program,
    # the settings or the script.
    _runner_pre_test_listing(code "${target}" "${settings_file}" "${tests_file}")
    file(GENERATE OUTPUT "${file_prefix}_listing${config_suffix}.cmake"
         CONTENT "# Written by runner_discover_tests(${target}).\n${code}")
    set(ctest_file "${file_prefix}_listing${ctest_config_suffix}.cmake")
  endif()

  # Before the first build there is nothing to include: a placeholder test
  # says so when run.
  set(include_file "${file_prefix}_include.cmake")
  file(WRITE "${include_file}"
       "if(EXISTS \"${ctest_file}\")\n"
       "  include(\"${ctest_file}\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# The code that ctest runs to list `target` with `settings_file` into
# `tests_file` when that is missing or stale, and to include it.
function(_runner_pre_test_listing out target settings_file tests_file)
  _runner_bracket(program "$<TARGET_FILE:${target}>")
  _runner_bracket(settings "${settings_file}")
  _runner_bracket(settings_argument "-DRUNNER_DISCOVERY_SETTINGS=${settings_file}")
  _runner_bracket(tests "${tests_file}")
  _runner_bracket(script "${_RUNNER_ADD_TESTS_SCRIPT}")
  _runner_bracket(cmake "${CMAKE_COMMAND}")
  set(${out} "\
if(NOT EXISTS ${program})
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
  return()
endif()
if(NOT EXISTS ${tests} OR NOT ${tests} IS_NEWER_THAN ${program}
   OR NOT ${tests} IS_NEWER_THAN ${settings} OR NOT ${tests} IS_NEWER_THAN ${script})
  execute_process(COMMAND ${cmake} ${settings_argument} -P ${script}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR \"\${output}\")
  endif()
endif()
include(${tests})
" PARENT_SCOPE)
endfunction()
