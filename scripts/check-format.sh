#!/usr/bin/env bash
# Checks that every C++ file of the project is laid out as .clang-format says (nothing is
# changed; a file out of shape is named with the lines that differ). `clang-format -i FILE` lays
# one out.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || scripts/install-deps.sh
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "format: every C++ file as .clang-format lays it out"
