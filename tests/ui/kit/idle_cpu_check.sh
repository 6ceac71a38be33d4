#!/bin/sh
# Idle CPU check of the interface kit: a window holding every element that animates on its own
# (thinking dots, the reading shimmer, risk dots, the done mark, the letter arrival) runs on the real
# clock, its animated page is hidden, and the CPU time the process spends over the next 10 seconds is
# measured; it fails above 1 % of one core. Not part of the test run: it takes real time.
#
#   tests/ui/kit/idle_cpu_check.sh [build-dir] [seconds]
set -eu
build=${1:-build}
seconds=${2:-10}
exec env MIRN_TEST_HOST=1 QT_QPA_PLATFORM=offscreen MIRN_IDLE_CPU_SECONDS="$seconds" \
    "$build/tests/tests_ui_kit" --gtest_filter='KitIdleTest.IdleWindowUsesNoMeasurableCpu'
