#!/usr/bin/env bash
# Configures (once) and builds into build/. Extra arguments are build targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRN_WERROR=ON >/dev/null
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build build --parallel "$jobs" ${1:+--target "$@"}
