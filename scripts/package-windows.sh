#!/usr/bin/env bash
# Builds the Windows release on Linux: an optimised, statically linked, stripped varnelctl.exe and
# the window TarvexWebConfig.exe (on the project's Qt for Windows, scripts/build-qt-windows.sh,
# with Qt's DLLs), each with its manifest (elevation), version information and icon, and their
# NSIS installer. Prints the installer's path; the programs are in the same folder's stage/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows >&2

build=${VARNEL_WINDOWS_RELEASE_BUILD:-build/windows-release}
qt=$(scripts/build-qt-windows.sh)
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DVARNEL_WINDOWS_QT="$qt" \
  -DCMAKE_BUILD_TYPE=Release \
  -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF >&2
# Two jobs at most: the machine is shared.
cmake --build "$build" --target varnelctl_installer --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >&2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
installer="$PWD/$build/varnelctl-$version-setup.exe"
program="$PWD/$build/packaging/windows/stage/varnelctl.exe"
[ -s "$installer" ] && [ -s "$program" ] || { echo "no installer at $installer" >&2; exit 1; }
echo "varnelctl.exe: $program ($(du -k "$program" | cut -f1) KB)" >&2
window="$PWD/$build/packaging/windows/stage/window"
echo "TarvexWebConfig.exe with Qt: $window ($(du -sk "$window" | cut -f1) KB), installer $(du -k "$installer" | cut -f1) KB" >&2
echo "$installer"
