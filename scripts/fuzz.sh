#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang into build-fuzz/ and runs one target, or all of
# them one after another, for a given time each.
#
#   bash scripts/fuzz.sh [all|typed_line|json_paste|ics_item|stored_records|update_feed] [seconds] [libFuzzer options...]
#
# Default: all targets, 300 seconds each, one process. The saved corpus fuzz/corpus/<target>/ seeds
# each run and is only read; inputs the run finds go to build-fuzz/corpus/<target>/, and a crash,
# leak or timeout to build-fuzz/findings/<target>/. Copy an input that once failed into
# fuzz/corpus/<target>/ once it is fixed: the tests replay that folder on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(typed_line json_paste ics_item stored_records update_feed)
which=${1:-all}
seconds=${2:-300}
shift $(( $# < 2 ? $# : 2 ))

bash scripts/setup.sh
if ! command -v clang++-14 >/dev/null || ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1; then
  echo "installing: clang-14 libclang-rt-14-dev"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang-14 libclang-rt-14-dev >/dev/null
fi

if [ "$which" = all ]; then
  chosen=("${targets[@]}")
elif printf '%s\n' "${targets[@]}" | grep -qx "$which"; then
  chosen=("$which")
else
  echo "unknown target: $which (one of: all ${targets[*]})" >&2
  exit 2
fi

if [ ! -f build-fuzz/build.ninja ]; then
  cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
fi
# Several runs may share build-fuzz/ (one per target, say): one builds at a time.
flock build-fuzz/.build-lock cmake --build build-fuzz --parallel "${FUZZ_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "${chosen[@]/#/fuzz_}"

status=0
for t in "${chosen[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=("-dict=fuzz/dict/$t.dict")
  echo "== $t for ${seconds}s"
  if ! "build-fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/findings/$t/" "${dict[@]}" "$@" "build-fuzz/corpus/$t" "fuzz/corpus/$t"; then
    echo "== $t: a finding; the input is in build-fuzz/findings/$t/"
    status=1
  fi
done
exit $status
