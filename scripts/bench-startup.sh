#!/usr/bin/env bash
# Times the start-up of the optimised program to its main window, as a process on a virtual X
# server, against a minimal Qt program that shows the same stored accounts in a lean table.
# Usage: scripts/bench-startup.sh [ACCOUNTS (10000)] [PAIRS (7)]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_TESTS=OFF
cmake --build build/bench --target TarvexWebConfig bench_minimal_table bench_startup_timing
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  build/bench/bench/bench_startup_timing "${1:-10000}" build/bench/src/TarvexWebConfig \
  build/bench/bench/bench_minimal_table "${2:-7}"
