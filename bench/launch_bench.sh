#!/usr/bin/env bash
# Launch figures of the mirn executable (offscreen platform, a fresh data folder per run): time from
# process start to the first painted window, with no store and with a store of 10,000 task records,
# over several runs, and the resident memory once idle. Prints the figures; never fails.
#
# It builds mirn and bench_LaunchBench optimised into build-bench/ and runs the latter. The one switch
# of the mirn binary for this: MIRN_EXIT_AFTER_FIRST_PAINT=1 makes it log
#   "first paint: <ms> ms after main"
# once its main window has been painted for the first time, and then quit.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || true
if [ ! -f build-bench/build.ninja ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRN_BUILD_TESTS=OFF -DMIRN_BUILD_BENCH=ON >/dev/null \
    || { echo "launch bench: configure failed"; exit 0; }
fi
if ! cmake --build build-bench --parallel "$(nproc 2>/dev/null || echo 2)" --target mirn bench_LaunchBench; then
  echo "launch bench: build failed"
  exit 0
fi
MIRN_BINARY="$PWD/build-bench/Mirn/mirn" build-bench/bench/bench_LaunchBench || echo "launch bench: the run failed"
exit 0
