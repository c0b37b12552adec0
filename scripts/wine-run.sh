#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, as the emulator of the Windows build (CTest runs
# every test through it). scripts/test-windows.sh sets up the prefix and the environment.
set -euo pipefail
: "${WINEPREFIX:?run the Windows tests with scripts/test-windows.sh}"
exec /usr/lib/wine/wine64 "$@"
