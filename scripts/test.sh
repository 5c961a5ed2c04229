#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite under a virtual
# X display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=ON -DTAVRIN_PCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# Every fuzz target for a bounded time (150 s in all); a finding fails the
# run. TAVRIN_SKIP_FUZZ=1 leaves it out of a quick local run.
if [ "${TAVRIN_SKIP_FUZZ:-0}" != 1 ]; then
    scripts/fuzz.sh
fi

# The analysis worker against the GUI thread, the trace rows split over two
# threads, and the player's thread against the readers of its position,
# under ThreadSanitizer: only the tests that run
# those threads, in a build folder of their own (the toolkit's GUI stays out
# of it).
tsan=build/tsan
cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_TSAN=ON -DTAVRIN_PCH=ON >/dev/null
cmake --build "$tsan" -j"$(nproc)" --target tests_worker tests_live_core
TSAN_OPTIONS=halt_on_error=1 "$tsan"/tests_worker
TSAN_OPTIONS=halt_on_error=1 "$tsan"/tests_live_core

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Quoted: the checkout's path may hold spaces.
export LSAN_OPTIONS="suppressions='$PWD/tests/lsan.supp':print_suppressions=0"
# Each test binary runs as shards, as many at a time as there are cores;
# the cases that use the real pointer or keyboard run alone. One virtual
# display serves them all: each test process starts its own toolkit.
xvfb-run -a -s '-screen 0 1600x1200x24' \
    ctest --test-dir "$build" --output-on-failure --timeout 600 -j"$(nproc)" "$@"
