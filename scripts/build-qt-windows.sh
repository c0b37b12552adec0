#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (MinGW-w64) from Debian's own source of the host's Qt, with the
# host's Qt tools (moc, uic, rcc: -DQT_HOST_PATH=/usr), and prints the folder it is installed in.
# Only what the window needs: Core, Gui, Widgets, the "windows" and "offscreen" platform plugins
# and Test; shared libraries. The result is kept in a cache outside the work tree, keyed by the
# source package's version and a hash of the configure options and the toolchain file, and reused
# when present: VARNEL_QT_CACHE (default ~/.cache/varnel-qt-windows).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows >&2

# The host's tools must be of the same version as the libraries they generate code for.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
options=(
  -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake"
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  # what the window does not use
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
  -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF
  # Debian's source lacks the tablet header (wintab.h); with Direct2D off the windows plugin links
  # only without DirectWrite 3 (QWindowsDirectWriteFontDatabase); without OpenGL it compiles only
  # without the OpenGL library chosen at run time (dynamicgl, on by default for MinGW)
  -DFEATURE_tabletevent=OFF -DFEATURE_directwrite3=OFF
)
key=$(printf '%s\n' "${options[@]}" | cat - "$toolchain" | sha256sum | cut -c1-12)
cache=${VARNEL_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnel-qt-windows}
prefix="$cache/$version-$key"
if [ -e "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work="$cache/build-$version-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work"
started=$(date +%s)
# dpkg-source (run by apt-get source) unpacks the source and applies Debian's patches.
(cd "$work" && apt-get source -q "qt6-base=$version" >&2)
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
[ -n "$source_dir" ] || { echo "no qt6-base source unpacked in $work" >&2; exit 1; }
unpacked=$(date +%s)

cmake -S "$source_dir" -B "$work/build" "${options[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" >&2
configured=$(date +%s)
cmake --build "$work/build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >&2
built=$(date +%s)
cmake --install "$work/build" >&2
touch "$prefix/.complete"
rm -rf "$work"
echo "Qt for Windows $version: unpack $((unpacked - started)) s, configure $((configured - unpacked)) s," \
  "build $((built - configured)) s, installed $(du -sm "$prefix" | cut -f1) MB in $prefix" >&2
echo "$prefix"
