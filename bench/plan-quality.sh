#!/usr/bin/env bash
# Plan-quality figures of the window composition: builds the broad benchmark and the old single-week
# one (its main figures; MIRN_PQ_OLD=0 leaves it out) optimised into build-bench/ and runs them, the
# output going to a file (first argument, default pq-<branch>-<commit>.txt in the tree's top folder).
# Figures only; it never fails. Knobs: MIRN_PQ_FORTNIGHTS (fortnights per kind of week, seed and
# level, default 50), MIRN_PQ_SEEDS (default 3; MIRN_PQ_FIRST_SEED, default 1, the first of them), MIRN_PQ_EDITS=0 (no small edits), MIRN_PQ_JOBS
# (build jobs, default 2), MIRN_PQ_LOG (a file for the planner's log lines, dropped by default),
# MIRN_PQ_WHY=1 (what kind of task moved after an edit, and after a composition on the plan itself),
# MIRN_PQ_FILTER (a Google Benchmark filter for the broad benchmark's runs, named
# BM_BroadPlanQuality/<load>/<kind of fortnight, 0-23>, e.g. 'BM_BroadPlanQuality/.*/2[23]/|BM_BroadSummary'
# for the overdue tasks and the locks with a short rest alone). MIRN_PQ_PATH=1 adds the path mode (=only:
# the path mode alone): each fortnight reached through the main window as the app reaches its plan (a
# launch at noon, tasks arriving by another program's writes and by typed lines, locks dropped, a
# deletion and a completion, a relaunch), beside the same fortnight composed afresh, as
# BM_BroadPathQuality/<load>/<kind of fortnight> and a summary, one program per level run side by side;
# MIRN_PQ_PATH_LOADS (default "50 80 95"), MIRN_PQ_PATH_KINDS (a pattern of kinds of fortnight, default
# every kind, e.g. '(22|23)'), MIRN_PQ_PATH_FORTNIGHTS (per kind of week, kind of fortnight and level,
# default 1) and MIRN_PQ_PATH_SEEDS (default 1) size it, a few seconds a path.
set -uo pipefail
cd "$(dirname "$0")/.."
top="$PWD"
out="${1:-$top/pq-$(git rev-parse --abbrev-ref HEAD 2>/dev/null | tr '/' '-')-$(git rev-parse --short HEAD 2>/dev/null).txt}"
targets=(bench_PlanQualityBroadBench)
[ "${MIRN_PQ_OLD:-1}" = 1 ] && targets+=(bench_PlanQualityBench)
if [ ! -f build-bench/build.ninja ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRN_BUILD_TESTS=OFF -DMIRN_BUILD_BENCH=ON >/dev/null \
    || { echo "plan quality: configure failed"; exit 0; }
fi
if ! cmake --build build-bench --parallel "${MIRN_PQ_JOBS:-2}" --target "${targets[@]}"; then
  echo "plan quality: build failed"
  exit 0
fi
export MIRN_TEST_HOST=1 QT_QPA_PLATFORM=offscreen
# The benchmark keeps its stores away from the person's own folders.
bench_home="$(mktemp -d)"
trap 'rm -rf "$bench_home"' EXIT
export HOME="$bench_home" XDG_DATA_HOME="$bench_home/data" XDG_CONFIG_HOME="$bench_home/config" XDG_CACHE_HOME="$bench_home/cache"
{
  echo "plan quality of $(git rev-parse --abbrev-ref HEAD 2>/dev/null) $(git rev-parse --short HEAD 2>/dev/null), $(date -u '+%Y-%m-%d %H:%M UTC'), load:$(uptime | sed 's/.*load average//')"
  start=$(date +%s)
  if [ "${MIRN_PQ_PATH:-0}" != only ]; then
    MIRN_PQ_PATH=0 build-bench/bench/bench_PlanQualityBroadBench ${MIRN_PQ_FILTER:+--benchmark_filter="$MIRN_PQ_FILTER"} \
      2>>"${MIRN_PQ_LOG:-/dev/null}" || echo "plan quality: the broad benchmark failed"
  fi
  if [ "${MIRN_PQ_PATH:-0}" != 0 ]; then
    paths="$(mktemp -d)"
    for load in ${MIRN_PQ_PATH_LOADS:-50 80 95}; do
      MIRN_PQ_PATH=1 build-bench/bench/bench_PlanQualityBroadBench \
        --benchmark_filter="BM_BroadPathQuality/$load/${MIRN_PQ_PATH_KINDS:-[0-9]+}/|BM_BroadPathSummary" \
        >"$paths/$load.txt" 2>>"${MIRN_PQ_LOG:-/dev/null}" || echo "plan quality: the path mode at $load % failed" >>"$paths/$load.txt" &
    done
    wait
    for load in ${MIRN_PQ_PATH_LOADS:-50 80 95}; do
      echo; echo "path mode, load $load %"; cat "$paths/$load.txt"
    done
    rm -rf "$paths"
  fi
  if [ "${MIRN_PQ_OLD:-1}" = 1 ]; then
    echo; echo "old figures (one week kind: 09:00-17:00 built by hand, weekends an empty window)"
    build-bench/bench/bench_PlanQualityBench --benchmark_filter='BM_DeadlinesAtLoad|BM_StabilityAfterSmallEdit' \
      2>>"${MIRN_PQ_LOG:-/dev/null}" || echo "plan quality: the old benchmark failed"
  fi
  echo "run time: $(( $(date +%s) - start )) s"
} 2>&1 | tee "$out"
echo "plan quality: figures in $out"
exit 0
