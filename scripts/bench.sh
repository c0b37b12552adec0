#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them; each compares with its baseline in the same run
# and ends with the median ratios and how each grows with the accounts. Arguments go to every
# benchmark (--benchmark_filter=Load, ...). Ends in failure, naming them, when an operation or a
# baseline grows faster than N^1.15 from 10,000 to 100,000 accounts.
# The start-up of the program as a process: scripts/bench-startup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_TESTS=OFF
cmake --build build/bench --target bench_user_store bench_user_list_page bench_store_revision bench_history \
  bench_document_reader bench_commands
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for b in build/bench/bench/bench_user_store build/bench/bench/bench_user_list_page build/bench/bench/bench_store_revision \
         build/bench/bench/bench_history build/bench/bench/bench_document_reader build/bench/bench/bench_commands; do
  QT_QPA_PLATFORM=offscreen "$b" "$@" | tee -a "$log"
done
if grep -q '^GROWTH ABOVE' "$log"; then
  echo "superlinear from 10,000 to 100,000 accounts:"
  grep '^GROWTH ABOVE' "$log"
  exit 1
fi
