#!/usr/bin/env bash
# Fuzzes for a bounded time (not part of the tests), with AddressSanitizer and
# UndefinedBehaviorSanitizer:
#   - the store's opening path: store files mutated from a real store go through the program's
#     opening path and the start-up's reads; then every byte of the first page is swept;
#   - the import document's reader: documents mutated from exports; an accepted document must
#     export and read again as the same configuration;
#   - the history's records: Summary and Undo values mutated from those of a store written in
#     the first format and from today's; an accepted record must encode and decode again alike.
# Usage: scripts/fuzz.sh [seconds]   (default 120, for each target). Findings are written to
# build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
scripts/install-deps.sh
scripts/install-deps.sh fuzz
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVARNEL_SANITIZE=ON -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF -DVARNEL_BUILD_FUZZ=ON
cmake --build build/fuzz -j2 --target store_open_fuzz store_open_sweep store_fuzz_seed document_reader_fuzz \
  document_fuzz_seed history_records_fuzz history_fuzz_seed
mkdir -p build/fuzz/corpus build/fuzz/seed build/fuzz/findings build/fuzz/documents build/fuzz/history build/fuzz/history-seed
build/fuzz/fuzz/store_fuzz_seed build/fuzz/seed
cp build/fuzz/seed/store.sqlite build/fuzz/corpus/seed.sqlite
size=$(stat -c %s build/fuzz/seed/store.sqlite)
build/fuzz/fuzz/store_open_fuzz -max_total_time="$seconds" -max_len="$size" -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix=build/fuzz/findings/ build/fuzz/corpus
build/fuzz/fuzz/store_open_sweep build/fuzz/seed/store.sqlite
build/fuzz/fuzz/document_fuzz_seed build/fuzz/documents
build/fuzz/fuzz/document_reader_fuzz -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/findings/document- build/fuzz/documents
build/fuzz/fuzz/history_fuzz_seed tests/cli/data/history-format1/HKLM.sqlite build/fuzz/history-seed
cp build/fuzz/history-seed/seed-* build/fuzz/history/
build/fuzz/fuzz/history_records_fuzz -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/findings/history- build/fuzz/history
