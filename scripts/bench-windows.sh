#!/usr/bin/env bash
# The Windows store's save of many accounts under Wine, against a plain program's writes of the
# same values in the same run (bench/windows). Builds with the Windows test build
# (scripts/test-windows.sh must have configured it) and runs in a throw-away prefix with the
# Russian locale. Usage: scripts/bench-windows.sh [ACCOUNTS] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VARNEL_WINDOWS_BUILD:-build/windows}
cmake --build "$build" --target bench_win_store_save --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
source scripts/wine-prefix.sh "$PWD/$build/bench-wineprefix"
scripts/wine-run.sh "$build/bench/windows/bench_win_store_save.exe" "${1:-10000}" "${2:-5}"
