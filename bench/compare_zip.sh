#!/usr/bin/env bash
# Zips and unzips a generated 1 GiB tree of mixed files with PebbleCove's
# archive code and with Info-ZIP (zip -r -6, unzip), and prints time ratios.
# Usage: bench/compare_zip.sh [build-dir]   (default build/default)
set -euo pipefail

BUILD=${1:-build/default}
TOOL=$(realpath "$BUILD/bench/bench_augment")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pebblecove-zip-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
TREE="$WORK/tree"
mkdir -p "$TREE/random" "$TREE/text" "$TREE/small" "$TREE/empty"

# 1 GiB: 256 MiB incompressible, 512 MiB text, 256 MiB of small files and zeros.
for i in 1 2 3 4; do head -c 64M /dev/urandom > "$TREE/random/blob$i.bin"; done
for i in 1 2 3 4 5 6 7 8; do head -c 48M /dev/urandom | base64 -w 76 > "$TREE/text/log$i.txt"; done
for d in $(seq 1 20); do
  mkdir -p "$TREE/small/d$d"
  for f in $(seq 1 200); do head -c $((16384 + f * 100)) /dev/urandom | base64 > "$TREE/small/d$d/f$f.txt"; done
done
head -c 128M /dev/zero > "$TREE/zeros.bin"
sync

measure() {
  /usr/bin/time -f "%e" -o "$WORK/time" "$@" >"$WORK/out" 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
  cat "$WORK/time"
}

mkdir -p "$WORK/root"
ours_zip=$(measure "$TOOL" zip "$TREE" "$WORK/root")
archive=$(cat "$WORK/out")
info_zip=$(cd "$TREE" && measure zip -r -6 -q "$WORK/info.zip" .)
ours_unzip=$(measure "$TOOL" unzip "$archive" "$WORK/root")
mkdir -p "$WORK/info-out"
info_unzip=$(measure unzip -q "$WORK/info.zip" -d "$WORK/info-out")

echo "== $(du -sh "$TREE" | cut -f1) tree, $(find "$TREE" -type f | wc -l) files"
printf '  zip:   pebblecove %6.2f s  (%s)   Info-ZIP zip -r -6 %6.2f s  (%s)\n' \
  "$ours_zip" "$(du -h "$archive" | cut -f1)" "$info_zip" "$(du -h "$WORK/info.zip" | cut -f1)"
printf '  unzip: pebblecove %6.2f s   Info-ZIP unzip %6.2f s\n' "$ours_unzip" "$info_unzip"
awk -v a="$ours_zip" -v b="$info_zip" -v c="$ours_unzip" -v d="$info_unzip" 'BEGIN {
  printf "  zip speed vs Info-ZIP    x%.2f (goal >= 1)\n", b / a
  printf "  unzip speed vs Info-ZIP  x%.2f (goal >= 1)\n", d / c }'
