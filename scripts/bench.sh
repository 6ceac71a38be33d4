#!/usr/bin/env bash
# Builds the benchmarks optimised into build-bench/ and runs them; reports figures, never fails a build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ ! -f build-bench/build.ninja ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRN_BUILD_TESTS=OFF -DMIRN_BUILD_BENCH=ON >/dev/null
fi
cmake --build build-bench --parallel "$(nproc 2>/dev/null || echo 2)"
export MIRN_TEST_HOST=1 QT_QPA_PLATFORM=offscreen
# Benchmarks keep their stores away from the person's own folders.
bench_home="$(mktemp -d)"
trap 'rm -rf "$bench_home"' EXIT
export HOME="$bench_home" XDG_DATA_HOME="$bench_home/data" XDG_CONFIG_HOME="$bench_home/config" XDG_CACHE_HOME="$bench_home/cache"
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] && "$b" || true
done
