#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine on a console: a pseudo-terminal (made by
# `script`), which Wine turns into the program's console. For the tests of what is typed there.
set -uo pipefail
: "${WINEPREFIX:?run the Windows tests with scripts/test-windows.sh}"
command=$(printf '%q ' /usr/lib/wine/wine64 "$@")
output=$(mktemp)
trap 'rm -f "$output"' EXIT
script -qec "$command" /dev/null </dev/null >"$output" 2>&1
status=$?
# The console's control sequences left out, so that the test's report reads as text.
sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$output"
if grep -q "wineserver crashed" "$output"; then exit 1; fi
exit "$status"
