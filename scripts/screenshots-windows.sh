#!/usr/bin/env bash
# Draws the README's pictures of the window on Windows into docs/windows/: the installed program
# under Wine on a virtual screen, as the window test drives it (tests/package/windows_window_test.sh
# keeps a picture of each step). Builds what scripts/test-windows.sh builds, in the same folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
build=${VARNEL_WINDOWS_BUILD:-build/windows}
qt=$(scripts/build-qt-windows.sh)
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DVARNEL_WINDOWS_QT="$qt" -DCMAKE_BUILD_TYPE=Debug -DVARNEL_GTEST_SOURCE_DIR=/usr/src/googletest \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh" >/dev/null
cmake --build "$build" --target varnelctl_installer --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
source scripts/wine-prefix.sh "$PWD/$build/wineprefix"
source scripts/wine-window-prefix.sh
shots=$(mktemp -d)
VARNEL_WINDOW_TEST_SHOTS=$shots bash tests/package/windows_window_test.sh \
  "$PWD/$build/varnelctl-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")-setup.exe" \
  "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
mkdir -p docs/windows
for picture in first-prompt:password-prompt first-typed:client-page first-users:users-page \
               first-editor:user-editor second-merge:merge-dialog; do
  cp "$shots/${picture%%:*}.png" "docs/windows/${picture#*:}.png"
done
rm -rf "$shots"
