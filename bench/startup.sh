#!/usr/bin/env bash
# Start-up time and idle CPU of the real program on a virtual display:
#  - from launch until the settings window is mapped (it shows itself after
#    its page first renders), best and median of RUNS launches;
#  - the CPU time the running program uses while idle over IDLE_SECONDS.
# Each run gets a fresh temporary HOME.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/default/pebblecove
RUNS=${RUNS:-5}
IDLE_SECONDS=${IDLE_SECONDS:-30}
if [[ ! -x "$bin" ]]; then
  echo "startup: $bin is not built" >&2
  exit 1
fi

if [[ -z "${PEBBLECOVE_BENCH_INNER:-}" ]]; then
  # Our own display and session bus, so a desktop's state does not count.
  export PEBBLECOVE_BENCH_INNER=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

root=$(mktemp -d)
pid=
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

now_ms() { date +%s%3N; }

launch() {  # fresh home; sets pid
  local home=$root/home-$1
  mkdir -p "$home"
  HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state XDG_CONFIG_HOME=$home/config \
    XDG_RUNTIME_DIR=$home/run TMPDIR=$home/tmp "$bin" >"$home/stdout.txt" 2>&1 &
  pid=$!
  mkdir -p "$home/run" "$home/tmp"
  chmod 700 "$home/run"
}

wait_visible() {  # milliseconds until a visible window named PebbleCove exists
  local start=$1
  for _ in $(seq 1 2000); do
    if xdotool search --onlyvisible --name '^PebbleCove$' >/dev/null 2>&1; then
      echo $(($(now_ms) - start))
      return 0
    fi
    sleep 0.01
  done
  echo "startup: the settings window never showed" >&2
  return 1
}

times=()
for i in $(seq 1 "$RUNS"); do
  start=$(now_ms)
  launch "$i"
  times+=("$(wait_visible "$start")")
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "startup: start to first render of the settings window: best ${sorted[0]} ms, median ${sorted[$((RUNS / 2))]} ms (${RUNS} runs: ${times[*]})"

launch idle
wait_visible "$(now_ms)" >/dev/null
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
