# runner_discover_tests() on the fixture program of discover_tests_fixture/,
# in one build directory: a listing whose names, launcher, arguments and
# properties need quoting, or hold multi-byte characters, is registered
# unchanged; then a refused and a hanging listing each fail the build with
# what the program wrote, and leave no stale tests.
# Then the fixture of discover_at_test_time_fixture/, listed when ctest runs:
# prefixed and suffixed names, labels by kind, source positions, a listing
# only when the program changed, and a failed listing that fails ctest.
# Then, through discover_built_program_fixture/, programs built on the
# runner: the rows of the tables of TABLE_SAMPLE (whose source is
# TABLE_SAMPLE_SOURCE), and NAMES_SAMPLE, whose names that are not valid fail
# ctest and whose valid ones are registered and run as they are.
# Last, a test that skips itself at run time, of SKIPPING_PROGRAM (the
# expectations program), run by ctest in each console format through
# discover_formats_fixture/.
#
#   cmake -DMODULE_DIR=<cmake/> -DFIXTURE_DIR=<fixture>
#         -DAT_TEST_TIME_FIXTURE_DIR=<fixture> -DBUILT_PROGRAM_FIXTURE_DIR=<fixture>
#         -DTABLE_SAMPLE=<program> -DTABLE_SAMPLE_SOURCE=<its source>
#         -DNAMES_SAMPLE=<program>
#         -DFORMATS_FIXTURE_DIR=<fixture> -DSKIPPING_PROGRAM=<program>
#         -DWORK_DIR=<scratch>
#         -DGENERATOR=<generator> -DMAKE_PROGRAM=<build tool>
#         -DCXX_COMPILER=<compiler> -P discover_tests_test.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/cmake_steps.cmake")

# Configures and builds the fixture with the listing `mode`. Only the hanging
# listing gets a short timeout, so that a busy machine fails no other.
function(build_fixture mode out_status out_output)
  set(timeout 120)
  if(mode STREQUAL "hang")
    set(timeout 1)
  endif()
  run_command(status output "${CMAKE_COMMAND}" -S "${FIXTURE_DIR}" -B "${WORK_DIR}"
              -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
              "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DRUNNER_MODULE_DIR=${MODULE_DIR}"
              "-DFAKE_LISTING=${mode}" "-DLISTING_TIMEOUT=${timeout}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring the fixture failed:\n${output}")
  endif()
  run_command(status output "${CMAKE_COMMAND}" --build "${WORK_DIR}")
  set(${out_status} "${status}" PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n  expected: ${expected}\n  actual:   ${actual}")
  endif()
endfunction()

# A listing that needs quoting.
build_fixture(names status output)
expect_equal("building with the names listing" "${status}" 0)
run_command(status registered "${CMAKE_CTEST_COMMAND}" --test-dir "${WORK_DIR}" -N
            --show-only=json-v1)
expect_equal("ctest -N" "${status}" 0)

set(names "")
set(disabled "")
string(JSON count LENGTH "${registered}" tests)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON name GET "${registered}" tests ${index} name)
  string(APPEND names "${name}\n")

  json_strings(command "${registered}" tests ${index} command)
  string(JSON program GET "${registered}" tests ${index} command 3)
  expect_equal("command of ${name}" "${command}"
               "${CMAKE_COMMAND}\na b\nc;d\n${program}\n--exact\n${name}\n--show-output\ntwo words\nsemi;colon\n")

  test_property(environment "${registered}" ${index} ENVIRONMENT)
  expect_equal("environment of ${name}" "${environment}" "FAKE_LISTING=names\nSECOND=a b\n")
  test_property(labels "${registered}" ${index} LABELS)
  expect_equal("labels of ${name}" "${labels}" "fixture\nlisted\n")
  test_property(is_disabled "${registered}" ${index} DISABLED)
  if(is_disabled)
    string(APPEND disabled "${name}\n")
  endif()
endforeach()
expect_equal("registered tests" "${names}" [==[plain
with space
semi;colon
bracket]=]close
quote"back\slash
dollar${HOME}
café € 🎉
env:a b
ignored_one
]==])
expect_equal("disabled tests" "${disabled}" "ignored_one\n")

# A refused listing, then a hanging one: each new setting relinks the
# program and lists it again.
set(modes refuse hang)
set(messages "error: the fixture refuses to list" "Process terminated due to timeout")
foreach(mode IN ZIP_LISTS modes messages)
  build_fixture(${mode_0} status output)
  if(status EQUAL 0)
    message(FATAL_ERROR "the build succeeded with the ${mode_0} listing:\n${output}")
  endif()
  string(FIND "${output}" "${mode_1}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the ${mode_0} build does not say \"${mode_1}\":\n${output}")
  endif()
  run_command(status listed "${CMAKE_CTEST_COMMAND}" --test-dir "${WORK_DIR}" -N)
  if(NOT listed MATCHES "Test +#1: fake_lister_NOT_BUILT\n\nTotal Tests: 1\n")
    message(FATAL_ERROR "tests registered after the ${mode_0} listing:\n${listed}")
  endif()
endforeach()

# Listed when ctest runs. The fixture notes each listing in a log.
set(at_test_time "${WORK_DIR}/at_test_time")
set(log "${at_test_time}/listings.log")

function(configure_at_test_time extra_test)
  run_command(status output "${CMAKE_COMMAND}" -S "${AT_TEST_TIME_FIXTURE_DIR}"
              -B "${at_test_time}" -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
              "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DRUNNER_MODULE_DIR=${MODULE_DIR}"
              "-DFAKE_LISTING_LOG=${log}" "-DFAKE_EXTRA_TEST=${extra_test}")
  expect_equal("configuring the fixture listed at test time" "${status}" 0)
endfunction()

function(expect_listings what expected)
  set(count 0)
  if(EXISTS "${log}")
    file(STRINGS "${log}" listings)
    list(LENGTH listings count)
  endif()
  expect_equal("listings ${what}" "${count}" "${expected}")
endfunction()

# The ctest of this machine shows no custom property in its JSON, so the
# source positions are read from the file of registered tests as ctest reads
# it: each DEF_SOURCE_LINE as the global property `position:<test>`.
function(add_test)
endfunction()
function(set_tests_properties test)
  cmake_parse_arguments(PARSE_ARGV 1 property "" "DEF_SOURCE_LINE" "")
  if(DEFINED property_DEF_SOURCE_LINE)
    set_property(GLOBAL PROPERTY "position:${test}" "${property_DEF_SOURCE_LINE}")
  endif()
endfunction()

# One line per test registered in the build directory `dir`, whose tests
# file is `tests_file`: its name, its arguments after the program, its labels
# (as ctest sorts them) and its source position.
function(registered_in out dir tests_file)
  run_command(status registered "${CMAKE_CTEST_COMMAND}" --test-dir "${dir}" -N
              --show-only=json-v1)
  expect_equal("ctest -N in ${dir}" "${status}" 0)
  include("${dir}/${tests_file}")
  set(lines "")
  string(JSON count LENGTH "${registered}" tests)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON name GET "${registered}" tests ${index} name)
    string(JSON command_length LENGTH "${registered}" tests ${index} command)
    math(EXPR last_argument "${command_length} - 1")
    set(arguments "")
    foreach(argument RANGE 1 ${last_argument})  # after the program
      string(JSON word GET "${registered}" tests ${index} command ${argument})
      string(APPEND arguments "${word} ")
    endforeach()
    get_property(position GLOBAL PROPERTY "position:${name}")
    test_property(labels "${registered}" ${index} LABELS)
    string(REPLACE "\n" " " labels "${labels}")
    string(APPEND lines "${name} | ${arguments}| ${labels}| ${position}\n")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

configure_at_test_time(OFF)
run_command(status listed "${CMAKE_CTEST_COMMAND}" --test-dir "${at_test_time}" -N)
if(NOT listed MATCHES "Test +#1: fake_lister_NOT_BUILT\n\nTotal Tests: 1\n")
  message(FATAL_ERROR "tests registered before the build:\n${listed}")
endif()

run_command(status output "${CMAKE_COMMAND}" --build "${at_test_time}")
expect_equal("building the fixture listed at test time" "${status}" 0)
expect_listings("after the build" 0)

set(registered_tests [==[pre.a_unit (kinds) | --exact a_unit | fixture listed unit | src/kinds.cpp:7
pre.an_integration (kinds) | --exact an_integration | fixture integration listed | src/kinds.cpp:12
pre.a_doctest (kinds) | --exact a_doctest | doctest fixture listed | src/kinds.cpp:30
]==])
registered_in(registered "${at_test_time}" fake_lister_tests.cmake)
expect_equal("tests registered at test time" "${registered}" "${registered_tests}")
expect_listings("after the first ctest" 1)
registered_in(registered "${at_test_time}" fake_lister_tests.cmake)
expect_equal("tests registered again" "${registered}" "${registered_tests}")
expect_listings("after a ctest of an unchanged program" 1)

configure_at_test_time(ON)
run_command(status output "${CMAKE_COMMAND}" --build "${at_test_time}")
expect_equal("building the changed fixture" "${status}" 0)
expect_listings("after building the changed program" 1)
registered_in(registered "${at_test_time}" fake_lister_tests.cmake)
expect_equal("tests registered after the change" "${registered}" "${registered_tests}\
pre.added_later (kinds) | --exact added_later | fixture listed unit | src/kinds.cpp:41
")
expect_listings("after the change" 2)

# A listing that fails at test time fails ctest with what the program wrote.
run_command(status output "${CMAKE_COMMAND}" -DFAKE_LISTING=refuse "${at_test_time}")
expect_equal("configuring the refused listing" "${status}" 0)
run_command(status output "${CMAKE_CTEST_COMMAND}" --test-dir "${at_test_time}" -N)
if(status EQUAL 0 OR NOT output MATCHES "error: the fixture refuses to list")
  message(FATAL_ERROR "ctest with the refused listing ended with ${status}:\n${output}")
endif()

# Registers the built `program` as the target `name` in the build directory
# `dir`, to be listed when ctest runs.
function(configure_built_program dir name program)
  run_command(status output "${CMAKE_COMMAND}" -S "${BUILT_PROGRAM_FIXTURE_DIR}" -B "${dir}"
              -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
              "-DRUNNER_MODULE_DIR=${MODULE_DIR}" "-DNAME=${name}" "-DPROGRAM=${program}")
  expect_equal("configuring the fixture for ${name}" "${status}" 0)
endfunction()

# A program built on the runner with tables: each row is a test of its own,
# named {table}::{row}, labelled with its kind and placed at its name. The
# lines expected are those where the source names each test.
set(tables "${WORK_DIR}/tables")
configure_built_program("${tables}" table_sample "${TABLE_SAMPLE}")

file(READ "${TABLE_SAMPLE_SOURCE}" source)
function(line_of out text)
  string(FIND "${source}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the table sample does not hold ${text}")
  endif()
  string(SUBSTRING "${source}" 0 ${at} before)
  string(REGEX MATCHALL "\n" line_feeds "${before}")
  list(LENGTH line_feeds count)
  math(EXPR line "${count} + 1")
  set(${out} ${line} PARENT_SCOPE)
endfunction()

set(expected "")
foreach(test IN ITEMS is_even::two is_even::three is_even::four is_even::huge sorts_lines::empty
                      sorts_lines::numbers sorts_lines::words stands_alone)
  if(test MATCHES "::(.*)$")
    line_of(line "{\"${CMAKE_MATCH_1}\", ")
  else()
    line_of(line "QOR_TEST(${test})")
  endif()
  string(APPEND expected
         "${test} | --exact ${test} | unit | selftest/programs/table_sample.cpp:${line}\n")
endforeach()
registered_in(registered "${tables}" table_sample_tests.cmake)
expect_equal("rows of tables registered" "${registered}" "${expected}")

# A program whose registry, made at run time, holds names that are not valid:
# its listing is refused, and ctest fails with the refusals.
set(names "${WORK_DIR}/names")
configure_built_program("${names}" names_sample "${NAMES_SAMPLE}")
run_command(status output "${CMAKE_CTEST_COMMAND}" --test-dir "${names}" -N)
# The message wraps the program's lines where it likes.
string(REGEX REPLACE "[ \n]+" " " words "${output}")
set(refusal [[error: the name of test 3 in the registry is not valid UTF-8 without]])
string(APPEND refusal [[ control characters: "caf\x{e9}"]])
string(FIND "${words}" "${refusal}" refused)
if(status EQUAL 0 OR refused EQUAL -1)
  message(FATAL_ERROR "ctest with names that are not valid ended with ${status}:\n${output}")
endif()

# With only its valid names, each is registered as the program wrote it, and
# the test registered runs the test of that name: none other, and not none.
set(ENV{NAMES_SAMPLE_VALID_ONLY} 1)
registered_in(registered "${names}" names_sample_tests.cmake)
expect_equal("valid names registered" "${registered}" "\
plain | --exact plain | unit | :0
café | --exact café | unit | :0
party 🎉 | --exact party 🎉 | unit | :0
")
run_command(status output "${CMAKE_CTEST_COMMAND}" --test-dir "${names}" -V -R "^caf")
string(FIND "${output}" ": running 1 test\n" one)
string(FIND "${output}" ": test café ... ok\n" ran)
if(NOT status EQUAL 0 OR one EQUAL -1 OR ran EQUAL -1)
  message(FATAL_ERROR "ctest of a multi-byte name ended with ${status}:\n${output}")
endif()

# Whichever console format the extra arguments choose, CTest shows a test
# that skipped itself as skipped, while one that passed passes and one that
# recorded a failure before it skipped fails.
set(formats "${WORK_DIR}/formats")
run_command(status output "${CMAKE_COMMAND}" -S "${FORMATS_FIXTURE_DIR}" -B "${formats}"
            -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
            "-DRUNNER_MODULE_DIR=${MODULE_DIR}" "-DSKIPPING_PROGRAM=${SKIPPING_PROGRAM}")
expect_equal("configuring the formats fixture" "${status}" 0)
set(tests skips_with_reason expects_late_b_releases_helper skips_after_expect)
set(outcomes Skipped Passed Failed)
list(JOIN tests "|" any_test)
# The failing tests fail ctest: its report is what counts.
run_command(status report "${CMAKE_CTEST_COMMAND}" --test-dir "${formats}"
            -R "[.](${any_test})$")
foreach(format IN ITEMS pretty terse json junit)
  foreach(test IN ZIP_LISTS tests outcomes)
    if(NOT report MATCHES "Test +#[0-9]+: ${format}[.]${test_0} [.]+[ *]+${test_1} ")
      message(FATAL_ERROR "CTest did not show ${format}.${test_0} as ${test_1}:\n${report}")
    endif()
  endforeach()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
