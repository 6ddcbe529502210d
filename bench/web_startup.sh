#!/usr/bin/env bash
# The front end's gzip sizes and each web window's start (bench/web_startup.py)
# on a private display. Needs a test build (the automation switch).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/default/pebblecove
dist=$PWD/build/default/web-dist
if [[ ! -x "$bin" || ! -d "$dist" ]]; then
  echo "web_startup: build the default preset first" >&2
  exit 1
fi
exec scripts/with-display python3 bench/web_startup.py "$bin" "$dist" "${RUNS:-5}"
