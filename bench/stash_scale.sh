#!/usr/bin/env bash
# A large stash in the real program (bench/stash_scale.py) with 20, 2,000
# and 10,000 items, each on a private display of its own, then the floor's
# memory. Needs a test build (the automation switch).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
bin=$(realpath "$build/pebblecove")
cmake --build "$build" --target pebblecove startup_floor >/dev/null
echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for items in ${SIZES:-20 2000 10000}; do
  scripts/with-display python3 bench/stash_scale.py "$bin" "$items" "${RUNS:-7}"
done
scripts/with-display python3 bench/stash_scale.py --floor "$(realpath "$build/bench/startup_floor")"
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
