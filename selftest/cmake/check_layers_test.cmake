# scripts/check-layers on a copy of the source tree: the copy as it is
# passes, and each row below plants one include (or one file) that breaks a
# rule, which the script must refuse (status not 0) naming the file and the
# include.
#
#   cmake -DSOURCE_DIR=<the source tree> -DWORK_DIR=<scratch> -DGIT=<git>
#         -P check_layers_test.cmake
#
# The copy holds what git lists in SOURCE_DIR (tracked files and new ones not
# ignored, as check-layers reads them) and is a repository of its own, so
# that it holds even when WORK_DIR lies in a build tree inside SOURCE_DIR.

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
set(copy "${WORK_DIR}/tree")
set(saved "${WORK_DIR}/saved")
file(MAKE_DIRECTORY "${copy}" "${saved}")

execute_process(
  COMMAND "${GIT}" -c core.quotePath=false ls-files --cached --others --exclude-standard
  WORKING_DIRECTORY "${SOURCE_DIR}"
  RESULT_VARIABLE status OUTPUT_VARIABLE listed ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git ls-files in ${SOURCE_DIR} failed (${status}):\n${err}")
endif()
string(REPLACE "\n" ";" listed "${listed}")
foreach(path IN LISTS listed)
  # A tracked file deleted in the work tree is not part of it.
  if(path STREQUAL "" OR NOT EXISTS "${SOURCE_DIR}/${path}")
    continue()
  endif()
  get_filename_component(directory "${copy}/${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${directory}")
  file(COPY_FILE "${SOURCE_DIR}/${path}" "${copy}/${path}")
endforeach()
execute_process(COMMAND "${GIT}" init -q WORKING_DIRECTORY "${copy}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git init in ${copy} failed (${status})")
endif()

# Runs the copy's check-layers; its status in `status`, both streams in `out`.
function(check_layers)
  execute_process(COMMAND sh scripts/check-layers WORKING_DIRECTORY "${copy}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(status "${result}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

check_layers()
if(NOT status EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "the copy as it is: status ${status} (expected 0), output:\n${out}")
endif()

# Each row: a file, then the include line planted at its end. The files of
# `created` are made for their row, and refused for where they are, which the
# output names; every other file must be in the tree, or its row tests
# nothing, and the output names it with its planted include.
set(rows
  # Includes that the script of old let through.
  "tests/support/checks/output_inspection.cpp|#include \"bench/rows.hpp\""
  "runner/exec/run_loop.cpp|#include \"tests/support/live/live_homes.hpp\""
  "process/run.cpp|#include \"runner/exec/run_loop.hpp\""
  "tests/support/tool/tool_command.cpp|#include \"tests/registry.hpp\""
  # The runner's folders.
  "runner/report/pretty.cpp|#include \"runner/fail.hpp\""
  "runner/terminal/color.cpp|#include \"runner/checks.hpp\""
  "runner/base/file.cpp|#include \"runner/exec/run_loop.hpp\""
  "runner/exec/selection.cpp|#include \"runner/cli/command_line.hpp\""
  "runner/api/checks.cpp|#include \"runner/api/value_printer.hpp\""
  "runner/base/utf8.cpp|  #  include \"runner/report/json.hpp\""
  "runner/base/quoted.cpp|#include \"runner/base/../exec/run_loop.hpp\""
  "runner/fail.hpp|#include \"runner/base/os_error.hpp\""
  "runner/stray.cpp|#include \"runner/fail.hpp\""
  "runner/cli/command_line.cpp|#include \"process/run.hpp\""
  # The child-process library.
  "process/run.hpp|#include \"runner/base/file.hpp\""
  "process/spawn.cpp|#include \"tests/support/live/live_process_groups.hpp\""
  # The scenarios' support code and the scenarios.
  "tests/support/home/kept_home.cpp|#include \"tests/support/tool/replay_script.hpp\""
  "tests/support/live/live_homes.cpp|#include \"tests/support/home/scratch_home.hpp\""
  "tests/support/checks/output_inspection.cpp|#include \"tests/support/live/stop_cleanup.hpp\""
  "tests/support/home/scratch_home.cpp|#include \"runner/exec/run_loop.hpp\""
  "tests/support/stray.cpp|#include \"tests/support/checks/output_inspection.hpp\""
  "tests/auto_pick_integration.cpp|#include \"runner/exec/run_loop.hpp\""
)
set(created runner/stray.cpp tests/support/stray.cpp)

set(failures "")
foreach(row IN LISTS rows)
  string(FIND "${row}" "|" bar)
  string(SUBSTRING "${row}" 0 ${bar} file)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${row}" ${after} -1 line)
  string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")

  set(target "${copy}/${file}")
  list(FIND created "${file}" new)
  if(new EQUAL -1)
    if(NOT EXISTS "${target}")
      string(APPEND failures "${file}: not in the tree, so `${line}` tests nothing\n")
      continue()
    endif()
    file(COPY_FILE "${target}" "${saved}/original")
  endif()
  file(APPEND "${target}" "${line}\n")

  check_layers()
  if(status EQUAL 0)
    string(APPEND failures "${file} with `${line}`: status 0, expected a refusal\n")
  else()
    string(FIND "${out}" "${file}" file_named)
    string(FIND "${out}" "${included}" include_named)
    if(NOT new EQUAL -1)
      set(include_named 0)
    endif()
    if(file_named EQUAL -1 OR include_named EQUAL -1)
      string(APPEND failures
        "${file} with `${line}`: status ${status}, but the output names not both the file "
        "and ${included}:\n${out}")
    endif()
  endif()

  if(new EQUAL -1)
    file(COPY_FILE "${saved}/original" "${target}")
  else()
    file(REMOVE "${target}")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "check-layers let a planted include through:\n${failures}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
