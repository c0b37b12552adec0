#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them; each compares with its baseline in the same run
# and ends with the median ratios. Arguments go to every benchmark (--benchmark_filter=Load, ...).
# The start-up of the program as a process: scripts/bench-startup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_TESTS=OFF
cmake --build build/bench --target bench_user_store bench_user_list_page bench_store_revision bench_history
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for b in build/bench/bench/bench_user_store build/bench/bench/bench_user_list_page build/bench/bench/bench_store_revision \
         build/bench/bench/bench_history; do
  QT_QPA_PLATFORM=offscreen "$b" "$@"
done
