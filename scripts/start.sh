#!/usr/bin/env bash
# Builds the program and starts it. The machine root is $VARNEL_ROOT or, when that is not set,
# a demo root inside the build folder, so trying the program touches nothing of the system.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF
cmake --build build/release
# The program creates the root itself, private to its user, when it does not exist yet.
export VARNEL_ROOT="${VARNEL_ROOT:-$PWD/build/demo-root}"
exec build/release/src/TarvexWebConfig
