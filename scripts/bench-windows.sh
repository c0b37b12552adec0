#!/usr/bin/env bash
# The Windows store's save of many accounts under Wine, against a plain program's writes of the
# same values in the same run (bench/windows), built optimised in a build folder of its own and
# run in a throw-away prefix with the Russian locale.
# Usage: scripts/bench-windows.sh [ACCOUNTS] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
build=${VARNEL_WINDOWS_BENCH_BUILD:-build/windows-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_win_store_save --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
source scripts/wine-prefix.sh "$PWD/$build/wineprefix"
scripts/wine-run.sh "$build/bench/windows/bench_win_store_save.exe" "${1:-10000}" "${2:-5}"
