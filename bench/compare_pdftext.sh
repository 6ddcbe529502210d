#!/usr/bin/env bash
# Extracts the text of a generated PAGES-page PDF (default 2016: real pages
# set by pango in embedded fonts; KIND=plain: one Type 1 font, no font files)
# with PebbleCove's PDF text extraction on every core and on one, and with
# pdftotext, RUNS rounds alternated; prints the median times, the cores used,
# the peak resident memory and the time ratio. The text read on every core
# must be byte for byte the one read on one core (cmp).
# Usage: bench/compare_pdftext.sh [build-dir]   (default build/default)
set -euo pipefail

BUILD=${1:-build/default}
TOOL=$(realpath "$BUILD/bench/bench_augment")
PAGES=${PAGES:-2016}
KIND=${KIND:-real}
RUNS=${RUNS:-5}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pebblecove-pdf-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/measure.sh"
if [ "$KIND" = plain ]; then
  "$TOOL" makepdf "$WORK/doc.pdf" "$PAGES"
else
  "$(dirname "$TOOL")/make_pdf" "$WORK/doc.pdf" "$PAGES"
fi


echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq 1 "$RUNS"); do
  measure "$WORK/ours.txt" "$TOOL" pdftext "$WORK/doc.pdf" "$WORK/ours.out"
  measure "$WORK/one.txt" "$TOOL" pdftext "$WORK/doc.pdf" "$WORK/one.out" 1
  measure "$WORK/peer.txt" pdftotext "$WORK/doc.pdf" "$WORK/pdftotext.out"
  cmp "$WORK/ours.out" "$WORK/one.out" || { echo "the text read on every core differs from one core's" >&2; exit 1; }
done
echo "== $PAGES-page PDF ($KIND) to text, median of $RUNS alternated runs"
for row in "pebblecove ours" "pebblecove-1-core one" "pdftotext peer"; do
  read -r name file <<<"$row"
  awk -v n="$name" -v s="$(median "$WORK/$file.txt" 1)" -v c="$(median "$WORK/$file.txt" 2)" -v k="$(median "$WORK/$file.txt" 3)" \
    'BEGIN { printf "  %-20s %6.2f s  %.1f cores  peak %7d KiB\n", n, s, c / s, k }'
done
awk -v a="$(median "$WORK/ours.txt" 1)" -v b="$(median "$WORK/peer.txt" 1)" -v ka="$(median "$WORK/ours.txt" 3)" -v kb="$(median "$WORK/peer.txt" 3)" \
  'BEGIN { printf "  time ratio ours / pdftotext %.2f (goal <= 0.5); peak memory ratio %.2f\n", a / b, ka / kb }'
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
