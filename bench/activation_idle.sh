#!/usr/bin/env bash
# What drag activation costs: wakeups per second (context switches from
# /proc) and CPU of the engine and input-monitor threads, first IDLE_S
# seconds (default 30) without input, then DRAG_S seconds (default 10) of a
# scripted file drag resting at the screen edge. Goal: no wakeups idle,
# about 62.5/s while dragging, idle CPU at most 0.3 % of a core.
# Needs a test build (the automation switch); runs on a private display.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/default/pebblecove
if [[ ! -x "$bin" ]]; then
  echo "activation_idle: build the default preset first" >&2
  exit 1
fi
exec scripts/with-display /usr/bin/python3 bench/activation_idle.py "$bin" "${IDLE_S:-30}" "${DRAG_S:-10}"
