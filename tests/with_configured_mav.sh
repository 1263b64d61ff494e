#!/bin/sh
# Runs a command with QOR_BIN_EXE_mav naming TOOL, unless the environment
# already names a tool: CTest runs the scenarios through this when the build
# was configured with -DQOR_MAV=TOOL, and a QOR_BIN_EXE_mav given to ctest
# still wins.
#
#   with_configured_mav.sh TOOL COMMAND [ARGUMENT]...
set -eu
tool=$1
shift
if [ -z "${QOR_BIN_EXE_mav+set}" ]; then
  QOR_BIN_EXE_mav=$tool
  export QOR_BIN_EXE_mav
fi
exec "$@"
