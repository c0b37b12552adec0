#!/usr/bin/env bash
# Draws the pictures of the README (the password prompt, the pages, the user editor and its two
# dialogs) into docs/, on a virtual X server, so they show this platform's fonts as the program
# does.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON
cmake --build build/test --target varnel_screenshots
mkdir -p docs
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  build/test/tests/app/varnel_screenshots docs
