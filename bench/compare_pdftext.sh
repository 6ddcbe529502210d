#!/usr/bin/env bash
# Extracts the text of a generated 2000-page PDF with PebbleCove's PDF text
# extraction and with pdftotext, and prints the time ratio.
# Usage: bench/compare_pdftext.sh [build-dir]   (default build/default)
set -euo pipefail

BUILD=${1:-build/default}
TOOL=$(realpath "$BUILD/bench/bench_augment")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pebblecove-pdf-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$TOOL" makepdf "$WORK/doc.pdf" "${PAGES:-2000}"

measure() {
  /usr/bin/time -f "%e" -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
  cat "$WORK/time"
}
ours=$(measure "$TOOL" pdftext "$WORK/doc.pdf" "$WORK/ours.txt")
theirs=$(measure pdftotext "$WORK/doc.pdf" "$WORK/pdftotext.txt")
echo "== ${PAGES:-2000}-page PDF to text"
printf '  pebblecove %6.2f s   pdftotext %6.2f s\n' "$ours" "$theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "  speed vs pdftotext x%.2f\n", b / a }'
