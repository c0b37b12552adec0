#!/usr/bin/env bash
# Installs what building, running and testing the program need on Debian 12. With the argument
# "windows": what cross-building the Qt-free layers for Windows and testing them under Wine need
# (MinGW-w64 with POSIX threads, Wine, GoogleTest's sources, the Russian locale's definition, and the
# header-only CLI11 and nlohmann/json that varnelctl is built with). With "fuzz": clang and its
# libFuzzer (scripts/fuzz.sh). This is the one script that installs packages.
set -euo pipefail
if [ "${1:-}" = fuzz ]; then
  packages=(clang-14 libclang-rt-14-dev)
elif [ "${1:-}" = windows ]; then
  # and for the Windows release: the icon drawn from the SVG, the installer built with NSIS
  packages=(cmake ninja-build ccache g++-mingw-w64-x86-64-posix wine64 googletest locales libcli11-dev nlohmann-json3-dev
            librsvg2-bin icoutils nsis
            # Qt for Windows, built from Debian's own source of the host's Qt (scripts/build-qt-windows.sh)
            # with the host's tools (moc, uic, rcc) and their CMake packages; the window's tests on a virtual screen under Wine,
            # its forms' fonts given to the prefix (Wine's Tahoma, Windows-metric Liberation)
            dpkg-dev qt6-base-dev qt6-base-dev-tools qt6-translations-l10n xvfb xauth xdotool
            fonts-wine fonts-liberation fonts-dejavu-core
            # the pictures of the window under Wine (scripts/screenshots-windows.sh)
            x11-apps netpbm)
  # Debian's source packages, from the same archive and suites as its binary ones: the deb822
  # entries whose types are "deb", and the one-line "deb" entries, given again as deb-src ones.
  if ! grep -rqs -e '^Types:.*deb-src' -e '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ && !/(^|\n)Enabled: *no/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done | $sudo tee /etc/apt/sources.list.d/varnel-deb-src.sources >/dev/null
    if [ -e /etc/apt/sources.list ]; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/varnel-deb-src.list >/dev/null
    fi
    $sudo apt-get update
  fi
else
packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
  # instruction counts of the benchmarks' causes (callgrind)
  valgrind
  libcli11-dev nlohmann-json3-dev ansible-core ansible-lint
  # the unit tests of the Ansible module, and the checks of its documentation and argument_spec
  python3-pytest python3-voluptuous
  xvfb xauth xdotool fonts-dejavu-core
  # the layout check of the C++ files
  clang-format
  # a desktop's session bus autolauncher, so that a test sees the program start none
  dbus-x11
  # the icon's sizes rendered from its drawing
  librsvg2-bin
  # building and checking the Debian packages (polkitd brings the DTD of polkit policies; xprop
  # reads the running window's class and icon)
  dpkg-dev file lintian desktop-file-utils libxml2-utils polkitd appstream mandoc x11-utils
  bash-completion
  # reading the dialogs through the accessibility bus, as a screen reader does
  python3-pyatspi at-spi2-core dbus-bin
  libx11-dev libxtst-dev
  # the desktop's font configuration, which the program reads ahead of the toolkit
  libfontconfig-dev
)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
