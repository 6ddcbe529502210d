#!/usr/bin/env bash
# Zips a generated 1 GiB tree of mixed files with PebbleCove's archive code
# and with Info-ZIP (zip -r -6), then unzips one and the same archive (Info-
# ZIP's) with both, RUNS rounds alternated, and prints the median times and
# their ratios. Every archive is tested with `unzip -t` and every unpacked
# tree compared with the source by `diff -r`; each step starts with the page
# cache holding the tree and nothing left to write back.
# Usage: bench/compare_zip.sh [build-dir]   (default build/default)
#        SCALE=8 bench/compare_zip.sh        (a tree of 1/8 the size)
set -euo pipefail

BUILD=${1:-build/default}
TOOL=$(realpath "$BUILD/bench/bench_augment")
RUNS=${RUNS:-3}
SCALE=${SCALE:-1}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pebblecove-zip-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/measure.sh"
TREE="$WORK/tree"
mkdir -p "$TREE/random" "$TREE/text" "$TREE/small" "$TREE/empty"

# 1 GiB / SCALE: a quarter incompressible, half text, a quarter small files and zeros.
for i in 1 2 3 4; do head -c $((64 * 1024 * 1024 / SCALE)) /dev/urandom > "$TREE/random/blob$i.bin"; done
for i in 1 2 3 4 5 6 7 8; do head -c $((48 * 1024 * 1024 / SCALE)) /dev/urandom | base64 -w 76 > "$TREE/text/log$i.txt"; done
for d in $(seq 1 $((20 / SCALE > 0 ? 20 / SCALE : 1))); do
  mkdir -p "$TREE/small/d$d"
  for f in $(seq 1 200); do head -c $((16384 + f * 100)) /dev/urandom | base64 > "$TREE/small/d$d/f$f.txt"; done
done
head -c $((128 * 1024 * 1024 / SCALE)) /dev/zero > "$TREE/zeros.bin"

settle() {  # nothing left to write back, the tree in the page cache
  sync
  find "$TREE" -type f -exec cat {} + >/dev/null
}


same_tree() {
  diff -r "$TREE" "$1" >/dev/null || { echo "unpacked tree differs from the source: $1" >&2; exit 1; }
}

# The median of column $2 (default 1) of the file $1.
# "cores used, peak MiB" of the median runs in $1.
usage() { awk -v w="$(median "$1" 1)" -v c="$(median "$1" 2)" -v k="$(median "$1" 3)" 'BEGIN { printf "%.1f cores, peak %d MiB", c / w, k / 1024 }'; }

echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg)"
mkdir -p "$WORK/root"
for run in $(seq 1 "$RUNS"); do
  rm -rf "$WORK/root"/* "$WORK/info.zip"
  settle
  measure "$WORK/ours_zip.txt" "$TOOL" zip "$TREE" "$WORK/root"
  ours_archive=$(cat "$WORK/out")
  settle
  (cd "$TREE" && measure "$WORK/info_zip.txt" zip -r -6 -q "$WORK/info.zip" .)
  unzip -tq "$ours_archive" >/dev/null
  unzip -tq "$WORK/info.zip" >/dev/null

  rm -rf "$WORK/info-out"
  settle
  measure "$WORK/ours_unzip.txt" "$TOOL" unzip "$WORK/info.zip" "$WORK/root"
  ours_out=$(cat "$WORK/out")
  settle
  measure "$WORK/info_unzip.txt" unzip -q "$WORK/info.zip" -d "$WORK/info-out"
  same_tree "$ours_out"
  same_tree "$WORK/info-out"
done
# Our own archive unpacks to the same tree as well.
rm -rf "$WORK/info-out" && unzip -q "$ours_archive" -d "$WORK/info-out" && same_tree "$WORK/info-out"

oz=$(median "$WORK/ours_zip.txt"); iz=$(median "$WORK/info_zip.txt")
ou=$(median "$WORK/ours_unzip.txt"); iu=$(median "$WORK/info_unzip.txt")
echo "== $(du -sh "$TREE" | cut -f1) tree, $(find "$TREE" -type f | wc -l) files, median of $RUNS alternated runs"
printf '  zip:   pebblecove %6.2f s  (%s; %s)   Info-ZIP zip -r -6 %6.2f s  (%s; %s)\n' \
  "$oz" "$(du -h "$ours_archive" | cut -f1)" "$(usage "$WORK/ours_zip.txt")" \
  "$iz" "$(du -h "$WORK/info.zip" | cut -f1)" "$(usage "$WORK/info_zip.txt")"
printf '  unzip of the same archive: pebblecove %6.2f s (%s)   Info-ZIP unzip %6.2f s (%s)   (both equal to the source)\n' \
  "$ou" "$(usage "$WORK/ours_unzip.txt")" "$iu" "$(usage "$WORK/info_unzip.txt")"
awk -v a="$oz" -v b="$iz" -v c="$ou" -v d="$iu" 'BEGIN {
  printf "  zip time ratio ours / Info-ZIP    %.2f (goal <= 0.25)\n", a / b
  printf "  unzip time ratio ours / Info-ZIP  %.2f (goal <= 0.2)\n", c / d }'
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
