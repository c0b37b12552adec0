#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs all tests; builds
# the two Debian packages and checks them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Every C++ file laid out as .clang-format says.
bash scripts/check-format.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON
cmake --build build/test
# The Debian packages, built optimised in their own folder and checked from outside.
bash tests/package/check_package.sh
QT_QPA_PLATFORM=offscreen ctest --test-dir build/test --output-on-failure -j2
# The Qt-free layers cross-built for Windows and tested under Wine.
bash scripts/test-windows.sh
