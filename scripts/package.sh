#!/usr/bin/env bash
# Builds the Debian package: an optimised build without tests or benchmarks in build/package,
# with Debian's hardening flags, installed under the prefix /usr, packed by CPack. Prints the
# path of the .deb on standard output, everything else on standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's flags for packages, all hardening on; without -g (the binaries are stripped) and without
# the prefix map of the source folder, so ccache serves every clone of the project alike.
flags() {
  DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1" |
    sed -E 's/(^| )-g( |$)/ /; s/-ffile-prefix-map=[^ ]*//'
}
{
  scripts/install-deps.sh
  cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELEASE="-DNDEBUG $(flags CXXFLAGS) $(flags CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)"
  cmake --build build/package -j2
  rm -f build/package/*.deb
  (cd build/package && cpack -G DEB)
} >&2
ls build/package/*.deb
