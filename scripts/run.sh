#!/usr/bin/env bash
# Installs what is missing, builds and starts Mirn.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh mirn
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "mirn: no display available (set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run)" >&2
  exit 1
fi
exec ./build/Mirn/mirn "$@"
