#!/usr/bin/env bash
# Measures what a clean build with tests costs: a fresh clone of the committed tree, configured the way
# the test command configures it, built without the compiler cache. Reports wall time, CPU time
# (user + system, all processes) and the ten slowest translation units. A measuring tool: it never fails
# because of the figures.
#   bash scripts/build-cost.sh [jobs]      (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${1:-$(nproc 2>/dev/null || echo 2)}
work=$(mktemp -d "${TMPDIR:-/tmp}/mirn-build-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q . "$work/src"
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRN_WERROR=ON \
      -DCCACHE_PROGRAM=CCACHE_PROGRAM-NOTFOUND >/dev/null
export CCACHE_DISABLE=1
TIMEFORMAT='%R %U %S'
{ time cmake --build "$work/build" --parallel "$jobs" >"$work/build.log"; } 2>"$work/time" || {
  tail -30 "$work/build.log"; echo "build-cost: the build failed" >&2; exit 1; }
read -r wall user sys <"$work/time"
cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f", u + s }')
echo "commit:     $(git -C "$work/src" rev-parse --short HEAD)"
echo "jobs:       $jobs"
echo "wall:       ${wall%.*} s"
echo "cpu:        $cpu s (user ${user%.*} s, system ${sys%.*} s)"
echo "slowest translation units (seconds, as run in parallel):"
# .ninja_log: start end mtime output hash, times in milliseconds.
awk -F'\t' '!/^#/ && $4 ~ /\.o$/ { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$work/build/.ninja_log" |
  sort -rn | head -10
