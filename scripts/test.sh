#!/usr/bin/env bash
# The test command, in stages, the quick failures first; each stage's time is printed as it ends,
# and all of them at the end (or where a stage fails):
#   layout    every C++ file as .clang-format lays it out
#   build     everything with AddressSanitizer and UndefinedBehaviorSanitizer (build/test), and
#             every test in one of the stages below
#   unit      the tests of code in the test's own process (CTest label "unit")
#   gui       the windows on Qt's offscreen platform, and the built programs run as processes
#             (labels "gui" and "process")
#   packages  the two Debian packages, built optimised in their own folder and checked from outside
#   windows   the program cross-built for Windows (on Qt for Windows, built once into its cache)
#             and tested under Wine
# The Debian packages they need are installed first (scripts/install-deps.sh, the one script that
# installs packages).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/test
stage_times=()
current=""
started=0

report() {
  local status=$?
  if [ -n "$current" ]; then
    stage_times+=("$current: FAILED after $((SECONDS - started)) s")
  fi
  echo "=== stages"
  printf '  %s\n' "${stage_times[@]}"
  exit "$status"
}
trap report EXIT

# stage NAME COMMAND...
stage() {
  current=$1
  shift
  echo "=== $current"
  started=$SECONDS
  "$@"
  stage_times+=("$current: $((SECONDS - started)) s")
  echo "=== $current: $((SECONDS - started)) s"
  current=""
}

build_all() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON
  cmake --build "$build"
  # A test with no stage's label would run in none.
  local unstaged
  unstaged=$(ctest --test-dir "$build" -N -LE '^(unit|gui|process)$' | sed -n 's/^Total Tests: //p')
  if [ "$unstaged" != 0 ]; then
    echo "tests in no stage (label them unit, gui or process):" >&2
    ctest --test-dir "$build" -N -LE '^(unit|gui|process)$' >&2
    return 1
  fi
}

# run_tests LABEL-REGEX
run_tests() {
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j2 -L "$1"
}

stage dependencies scripts/install-deps.sh
stage layout bash scripts/check-format.sh
stage build build_all
stage unit run_tests '^unit$'
stage gui run_tests '^(gui|process)$'
stage packages bash tests/package/check_package.sh
# Windows: each build for Windows is a stage of its own, after those of this system.
stage windows bash scripts/test-windows.sh
