#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, as the emulator of the Windows build (CTest runs
# every test through it). scripts/test-windows.sh sets up the prefix and the environment.
#
# The program's output goes through a file: Wine's own services, started on demand by whichever
# program first needs them, would otherwise keep the caller's pipe open after the program ends.
set -uo pipefail
: "${WINEPREFIX:?run the Windows tests with scripts/test-windows.sh}"
output=$(mktemp)
trap 'rm -f "$output"' EXIT
/usr/lib/wine/wine64 "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
# Wine ends a program whose server crashed with status 0: that is a failure all the same.
if grep -q "wineserver crashed" "$output"; then exit 1; fi
exit "$status"
