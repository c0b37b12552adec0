#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows with MinGW-w64 (the Qt-free layers, varnelctl, the
# window on the project's own Qt for Windows, and their tests; GoogleTest built from Debian's
# sources with the same compiler), and runs the tests under Wine: in a throw-away prefix inside
# the build folder, with the Russian locale (ANSI code page 1251, OEM code page 866); the GUI
# tests on Qt's offscreen platform, the installed window on a virtual screen (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows

build=${VARNEL_WINDOWS_BUILD:-build/windows}
started=$(date +%s)
# Qt for Windows: built once from Debian's source, then taken from its cache.
qt=$(scripts/build-qt-windows.sh)
qt_ready=$(date +%s)
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DVARNEL_WINDOWS_QT="$qt" \
  -DCMAKE_BUILD_TYPE=Debug \
  -DVARNEL_GTEST_SOURCE_DIR=/usr/src/googletest \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh"
# The Linux varnelctl, whose exports those of varnelctl.exe must equal: the test build's when
# scripts/test.sh has made it, else one built here.
export VARNEL_LINUX_VARNELCTL=${VARNEL_LINUX_VARNELCTL:-$PWD/build/test/src/cli/varnelctl}
if [ ! -x "$VARNEL_LINUX_VARNELCTL" ]; then
  scripts/install-deps.sh
  cmake -S . -B build/host-cli -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF
  cmake --build build/host-cli --target varnelctl --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
  VARNEL_LINUX_VARNELCTL=$PWD/build/host-cli/src/cli/varnelctl
fi

# Two jobs at most: the machine is shared.
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
built=$(date +%s)

source scripts/wine-prefix.sh "$PWD/$build/wineprefix"
/usr/lib/wine/wine64 cmd.exe /c exit </dev/null >/dev/null 2>&1
# The tests built against Qt find its DLLs, and the runtime DLLs they share, along Wine's PATH.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
export WINEPATH="$(windows_path "$qt/bin");$(windows_path "$runtime");$(windows_path /usr/x86_64-w64-mingw32/lib)"
source scripts/wine-window-prefix.sh
prepared=$(date +%s)

ctest --test-dir "$build" --output-on-failure -j2
finished=$(date +%s)
echo "Windows: Qt $((qt_ready - started)) s, build $((built - qt_ready)) s, Wine prefix $((prepared - built)) s," \
  "tests under Wine $((finished - prepared)) s"
