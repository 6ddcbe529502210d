#!/usr/bin/env bash
# The conversion job (bench_jobs job: staged, then convert_stash_items to
# the "done" event) beside `xargs -P$(nproc) vips thumbnail` on COUNT
# generated 12-megapixel JPEGs, 1920 px limit, TARGET webp (lossless) or
# jpeg (quality 85), alternated over RUNS rounds. Prints the median of the
# job's time, our whole process's wall time, the vips run's wall time, the
# median of the per-round ratios, CPU seconds and peak resident memory (our
# one process; the largest vips process), and the load before and after.
# Every output is checked: COUNT files of the format, at most 1920 px, with
# the source's bands.
# Usage: bench/compare_job_thumbnail.sh [build-dir]   (default build/default)
set -euo pipefail

BUILD=${1:-build/default}
TOOL=$(realpath "$BUILD/bench/bench_jobs")
COUNT=${COUNT:-40}
RUNS=${RUNS:-5}
TARGET=${TARGET:-webp}
JOBS=$(nproc)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pebblecove-thumbnail-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/photos.sh"
. "$(dirname "$0")/measure.sh"
make_photos "$WORK" "$COUNT" >/dev/null

if [ "$TARGET" = webp ]; then
  suffix=webp; opts="lossless,strip"; loader=webpload
else
  suffix=jpg; opts="Q=85,strip"; loader=jpegload
fi

# COUNT files listed in $1, each a $loader file of at most 1920 px, 3 bands.
check_outputs() {
  local n=0 f
  while IFS= read -r f; do
    n=$((n + 1))
    w=$(vipsheader -f width "$f"); h=$(vipsheader -f height "$f"); b=$(vipsheader -f bands "$f"); l=$(vipsheader -f vips-loader "$f")
    [[ "$l" == "$loader" && "$w" -le 1920 && "$h" -le 1920 && "$b" -eq 3 ]] || { echo "bad output: $f ($l ${w}x$h, $b bands)" >&2; exit 1; }
  done <"$1"
  [[ $n -eq $COUNT ]] || { echo "$n outputs, not $COUNT" >&2; exit 1; }
}

cat >"$WORK/vips_all.sh" <<EOF
#!/bin/sh
find "$WORK/in" -name '*.jpg' -print0 |
  xargs -0 -P$JOBS -I{} sh -c 'vips thumbnail "\$1" "$WORK/vout/\$(basename "\$1" .jpg).$suffix[$opts]" 1920' sh {}
EOF
chmod +x "$WORK/vips_all.sh"

echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg) on $JOBS logical processors"
: >"$WORK/ours.txt"; : >"$WORK/vips.txt"; : >"$WORK/job.txt"; : >"$WORK/ratio.txt"
for run in $(seq 1 "$RUNS"); do
  rm -rf "$WORK/ours"
  BENCH_JOBS_ROOT="$WORK/ours" BENCH_JOBS_LIST="$WORK/ours.list" measure "$WORK/ours.txt" "$TOOL" job "$TARGET" 1920 "$WORK"/in/*.jpg
  job=$(awk '/^job-seconds/ { print $2 }' "$WORK/out")
  echo "$job" >>"$WORK/job.txt"
  check_outputs "$WORK/ours.list"
  rm -rf "$WORK/vout"; mkdir -p "$WORK/vout"
  measure "$WORK/vips.txt" "$WORK/vips_all.sh"
  find "$WORK/vout" -type f >"$WORK/vips.list"; check_outputs "$WORK/vips.list"
  awk -v j="$job" -v v="$(tail -1 "$WORK/vips.txt" | cut -d' ' -f1)" 'BEGIN { printf "%.3f\n", j / v }' >>"$WORK/ratio.txt"
done
echo "== $COUNT x 12 MP JPEG -> $TARGET, 1920 px limit, median of $RUNS alternated runs"
printf "  pebblecove job   %7.2f s to \"done\", %.2f s whole process, CPU %.2f s, peak %d KiB\n" \
  "$(median "$WORK/job.txt")" "$(median "$WORK/ours.txt")" "$(median "$WORK/ours.txt" 2)" "$(median "$WORK/ours.txt" 3)"
printf "  xargs-P$JOBS-vips  %7.2f s, CPU %.2f s, peak %d KiB (one process)\n" \
  "$(median "$WORK/vips.txt")" "$(median "$WORK/vips.txt" 2)" "$(median "$WORK/vips.txt" 3)"
echo "  job / vips, per round: $(tr '\n' ' ' <"$WORK/ratio.txt")(median $(median "$WORK/ratio.txt"); goal <= 1.2)"
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
