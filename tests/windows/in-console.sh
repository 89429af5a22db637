#!/usr/bin/env bash
# Runs a Windows program under wine with a console, as CTest's emulator for
# the Windows build: wine makes the console of the terminal it runs in, so
# it runs inside a pseudo-terminal of its own (script), whose screen is
# thrown away; the program's own output goes to a file and is shown after.
set -u
log=$(mktemp)
command=$(printf '%q ' wine "$@")
script -qefc "$command >'$log' 2>&1" /dev/null </dev/null >/dev/null
status=$?
tr -d '\r' <"$log"
rm -f "$log"
exit "$status"
