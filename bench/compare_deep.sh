#!/usr/bin/env bash
# Stages and compresses a folder DEPTH levels deep (default 1500; one folder
# and one small file a level) with PebbleCove's staging and archive code, and
# prints the wall time and the peak resident memory of each, median of RUNS.
# The staged copy is compared with the source by `diff -r`, the archive
# tested with `unzip -t`.
# Usage: bench/compare_deep.sh [build-dir]   (default build/default)
set -euo pipefail

BUILD=${1:-build/default}
TOOL=$(realpath "$BUILD/bench/bench_augment")
DEPTH=${DEPTH:-1500}
RUNS=${RUNS:-5}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pebblecove-deep-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/measure.sh"
"$TOOL" maketree "$WORK/Deep" "$DEPTH"


for run in $(seq 1 "$RUNS"); do
  rm -rf "$WORK/root"
  mkdir -p "$WORK/root"
  measure "$WORK/stage.txt" "$TOOL" stage "$WORK/Deep" "$WORK/root"
  diff -r "$WORK/Deep" "$(cat "$WORK/out")" >/dev/null || { echo "staged copy differs" >&2; exit 1; }
  measure "$WORK/zip.txt" "$TOOL" zip "$WORK/Deep" "$WORK/root"
  unzip -tqq "$(cat "$WORK/out")" >/dev/null
done
echo "== a $DEPTH-level folder, median of $RUNS runs"
printf '  stage:    %6.2f s  peak %8d KiB\n' "$(median "$WORK/stage.txt" 1)" "$(median "$WORK/stage.txt" 3)"
printf '  compress: %6.2f s  peak %8d KiB\n' "$(median "$WORK/zip.txt" 1)" "$(median "$WORK/zip.txt" 3)"
