# scripts/install-packages against stand-ins for dpkg-query, apt-get and
# sudo placed first on PATH: the line naming the missing packages always
# shows, and both of apt's streams only when a step fails.
#
#   cmake -DSCRIPT=<scripts/install-packages> -DWORK_DIR=<scratch>
#         -P install_packages_test.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
set(bin "${WORK_DIR}/bin")
file(MAKE_DIRECTORY "${bin}")

# FAKE_INSTALLED=1: every package is installed. apt-get writes to both
# streams and ends with FAKE_INSTALL_STATUS when installing.
file(WRITE "${bin}/dpkg-query" [[#!/bin/sh
[ "${FAKE_INSTALLED:-}" = 1 ] && printf 'install ok installed'
exit 0
]])
file(WRITE "${bin}/apt-get" [[#!/bin/sh
case " $* " in
  *" update "*) echo "Reading package lists..."; exit 0 ;;
esac
echo "Unpacking $*"
echo "debconf: delaying package configuration, since apt-utils is not installed" >&2
exit "${FAKE_INSTALL_STATUS:-0}"
]])
file(WRITE "${bin}/sudo" [[#!/bin/sh
exec "$@"
]])
file(CHMOD "${bin}/dpkg-query" "${bin}/apt-get" "${bin}/sudo"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(install_line
    "Unpacking install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends one two\n")
set(debconf "debconf: delaying package configuration, since apt-utils is not installed\n")

# Each case: a label, the settings of the stand-ins, then the status,
# standard output and standard error expected.
set(labels "installed" "missing" "failed")
set(settings "FAKE_INSTALLED=1" "FAKE_INSTALL_STATUS=0" "FAKE_INSTALL_STATUS=100")
set(statuses 0 0 100)
set(outs "" "installing Debian packages: one two\n" "installing Debian packages: one two\n")
set(errs "" "" "${install_line}${debconf}")

foreach(case IN ZIP_LISTS labels settings statuses outs errs)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "PATH=${bin}:$ENV{PATH}" ${case_1}
            sh "${SCRIPT}" one two
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL case_2 OR NOT out STREQUAL case_3 OR NOT err STREQUAL case_4)
    message(FATAL_ERROR "${case_0}: status ${status} (expected ${case_2})\n"
            "standard output:\n${out}\nexpected:\n${case_3}\n"
            "standard error:\n${err}\nexpected:\n${case_4}")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
