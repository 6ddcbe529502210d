#!/usr/bin/env bash
# Start-up of the real program beside its floor, on a virtual display:
#  - the floor: bench/startup_floor, a bare GTK window with one WebKitGTK
#    view and a one-line page that shows itself once the page has run;
#  - from exec until the settings window is mapped (it shows itself after
#    its page first renders) and until the floor's window is mapped, RUNS
#    alternated launches each, medians and their ratio (goal: at most 1.2);
#  - one launch of each with bench/startup_timeline preloaded: the steps
#    from exec to the first render, in milliseconds since exec;
#  - the CPU time the running program uses while idle over IDLE_SECONDS.
# Each launch of the program gets a fresh temporary HOME; with ITEMS set,
# it holds a stash file of that many items (bench/seed_stash.py), their
# staged copies present.
# Usage: [ITEMS=N] bench/startup.sh [build-dir]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build/default}")
RUNS=${RUNS:-7}
IDLE_SECONDS=${IDLE_SECONDS:-30}
ITEMS=${ITEMS:-0}

if [[ -z "${PEBBLECOVE_BENCH_INNER:-}" ]]; then
  cmake --build "$BUILD" --target pebblecove startup_floor startup_probe startup_timeline >/dev/null
  # Our own display (no window manager: the probe watches the root's
  # children) and session bus, so a desktop's state does not count.
  export PEBBLECOVE_BENCH_INNER=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

bin=$BUILD/pebblecove
floor=$BUILD/bench/startup_floor
probe=$BUILD/bench/startup_probe
timeline=$BUILD/bench/libstartup_timeline.so
root=$(mktemp -d)
pid=
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  # The web processes may still be writing their caches for a moment.
  rm -rf "$root" 2>/dev/null || { sleep 1; rm -rf "$root"; }
}
trap cleanup EXIT
seed=
if [[ "$ITEMS" -gt 0 ]]; then
  seed=$root/stash.json
  python3 bench/seed_stash.py "$ITEMS" "$seed" "$root/staged"
fi

n=0
home() {  # a fresh home; prints the env assignments for it
  n=$((n + 1))
  local h=$root/home-$n
  mkdir -p "$h/run" "$h/tmp"
  chmod 700 "$h/run"
  if [[ -n "$seed" ]]; then
    mkdir -p -m 700 "$h/data/com.pebblecove.desktop"
    cp "$seed" "$h/data/com.pebblecove.desktop/stash.json"
  fi
  echo "HOME=$h XDG_DATA_HOME=$h/data XDG_STATE_HOME=$h/state XDG_CONFIG_HOME=$h/config XDG_CACHE_HOME=$h/cache" \
    "XDG_RUNTIME_DIR=$h/run TMPDIR=$h/tmp"
}

# Milliseconds from exec to the mapped window; $1 the title, then the program.
# A failed launch stops the bench with what the probe and the program said.
first_map() {
  env $(home) "$probe" "$@" 2>"$root/stderr.txt" && return
  echo "startup: the launch of $2 failed:" >&2
  grep -av '^dbus-daemon' "$root/stderr.txt" | tail -20 >&2
  exit 1
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg); stash items: $ITEMS"
first_map "PebbleCove floor" "$floor" >/dev/null  # warm the page cache for both
first_map PebbleCove "$bin" >/dev/null
ours=() floors=()
for _ in $(seq 1 "$RUNS"); do
  floors+=("$(first_map "PebbleCove floor" "$floor")")
  ours+=("$(first_map PebbleCove "$bin")")
done
o=$(median "${ours[@]}")
f=$(median "${floors[@]}")
echo "startup: exec to first render of the settings window: median $o ms (${ours[*]})"
echo "startup: exec to first frame of the bare web-view window: median $f ms (${floors[*]})"
awk -v o="$o" -v f="$f" 'BEGIN { printf "startup: ratio to the floor x%.2f (goal <= 1.2, medians of %d alternated runs)\n", o / f, '"$RUNS"' }'

show_timeline() {  # $1 the title, then the program
  env $(home) LD_PRELOAD="$timeline" "$probe" "$@" >/dev/null 2>"$root/timeline.txt"
  grep -a '^timeline' "$root/timeline.txt" | sort -s -n -k2 | sed 's/^timeline/ /'
}
echo "== timeline of the floor (ms since exec)"
show_timeline "PebbleCove floor" "$floor"
echo "== timeline of the program (ms since exec)"
show_timeline PebbleCove "$bin"

env $(home) "$bin" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 2000); do
  xdotool search --onlyvisible --name '^PebbleCove$' >/dev/null 2>&1 && break
  sleep 0.01
done
sleep 2  # let start-up work settle (first sweep at 0.5 s)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep "$IDLE_SECONDS"
t1=$(ticks)
awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$IDLE_SECONDS" \
  'BEGIN { printf "startup: idle CPU over %d s: %.2f s of CPU time (%.2f%% of one core)\n", s, d / hz, 100 * d / hz / s }'
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
echo "startup: resident memory when idle: $((rss / 1024)) MiB"
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
