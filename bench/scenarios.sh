#!/bin/sh
# The four checks of auto_pick_integration as a plain shell script, for
# comparison: a scratch home from mktemp, the payload on standard input, both
# output streams captured in variables, substring tests. Exits 0 when all four
# pass, 1 otherwise.
#
# Usage: scenarios.sh PATH_TO_MAV
set -u
mav=$1
session_id=00000000-0000-4000-8000-000000000000
startup='{"source":"startup","session_id":"'$session_id'"}'
tessel='{"source":"startup","agent_type":"tessel","session_id":"'$session_id'"}'
clear='{"source":"clear","session_id":"'$session_id'"}'
failed=0

# run_hook PAYLOAD [NAME=VALUE...]: runs the hook in $home; sets out, err, status.
run_hook() {
  payload=$1
  shift
  out=$(
    unset MAV_HANDOFF_CHILD QOR_TRAMPOLINE_GUARD MAV_ECHO_COMMUNE MAV_SKIP_RESUME CLAUDE_CODE_TEAM_NAME
    export QOR_HOME="$home" HOME="$home" USERPROFILE="$home" "$@"
    printf '%s' "$payload" | "$mav" plugin-session-start 2>"$home.err"
  )
  status=$?
  err=$(cat "$home.err")
}

new_home() {
  home=$(mktemp -d "${TMPDIR:-/tmp}/.tmpXXXXXX")
}

drop_home() {
  rm -rf "$home" "$home.err"
}

fail() {
  echo "$1" >&2
  failed=1
}

# The tag must not show on stdout, nor the word on stderr.
require_silent() {
  case $out in *"<qor-live-auto-pick>"*) fail "$1: tag on stdout" ;; esac
  case $err in *auto-pick*) fail "$1: auto-pick on stderr" ;; esac
}

new_home
mkdir -p "$home/mavery/phase33-test-clear"
: >"$home/mavery/phase33-test-clear/ready"
printf '{"mav_id":"phase33-test-clear","started":"2026-05-16 00:00:00 PDT","mode":"listen","pid":%s,"session_id":"%s","state":"live","parent_pid":%s}' \
  $$ "$session_id" $$ >"$home/mavery/phase33-test-clear/info.json"
run_hook "$clear" MAV_SESSION_ID="$session_id" QOR_TRAMPOLINE_GUARD=1
require_silent clear
drop_home

new_home
run_hook "$startup"
[ "$status" -eq 0 ] || fail "startup: exit status $status"
envelope=
while IFS= read -r line; do
  case $line in *hookSpecificOutput*) case $line in *qor-live-auto-pick*)
    envelope=$line
    break
  ;; esac ;; esac
done <<LINES
$out
LINES
case $envelope in *'"hookEventName":"SessionStart"'*) ;; *) fail "startup: no SessionStart" ;; esac
case $envelope in *"<qor-live-auto-pick>"*) ;; *) fail "startup: no tag" ;; esac
drop_home

new_home
run_hook "$startup" MAV_HANDOFF_CHILD=1
require_silent handoff
drop_home

new_home
run_hook "$tessel"
require_silent tessel
drop_home

exit $failed
