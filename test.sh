#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything (warnings are errors)
# and runs every test; then builds the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it, and the threaded parts (audio engine, scrobbler)
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
scripts/check-format

jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD  # a clone elsewhere reuses what this one compiled
fi

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

build() {  # build DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
}

step "Build"
build build
cmake --build build -j"$jobs"
step "Tests"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)

# Sanitizer builds. The fuzz run already uses both sanitizers in its own build; the
# benchmarks' smoke runs measure nothing under a sanitizer.
# new_delete_type_mismatch=0 and the leak suppressions: Chromium inside Qt WebEngine (the
# player's track view) frees some objects through a base of another size, and keeps others to
# the end; its library is not ours to mend.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:new_delete_type_mismatch=0
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# die_after_fork=0: the scrobbler tests start a helper program through QProcess from a process
# that already runs threads.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/tests/sanitizer/tsan.supp
step "Build under AddressSanitizer and UndefinedBehaviorSanitizer"
build build-asan -DQOR_SANITIZE=address,undefined
cmake --build build-asan -j"$jobs"
step "Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# "webengine": the track view's own tests drive Chromium hard (pages, printing) and Chromium
# is not built for AddressSanitizer; the player's process tests still run its view under it.
# "opengl": Mesa's driver is unloaded at exit, before LeakSanitizer can name what it kept.
(cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 900 -LE "fuzz|bench|webengine|opengl")

threaded=(audio_engine_tests scrobbler_tests)
step "Build of the threaded parts under ThreadSanitizer"
build build-tsan -DQOR_SANITIZE=thread
cmake --build build-tsan -j"$jobs" -t "${threaded[@]}"
step "Threaded parts under ThreadSanitizer"
(cd build-tsan && ctest --output-on-failure -j"$jobs" --timeout 900 -L "$(IFS='|'; echo "${threaded[*]}")")
step "Done"
