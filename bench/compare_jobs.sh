#!/usr/bin/env bash
# The whole conversion job as the convert dialog starts it: COUNT generated
# 12-megapixel JPEGs staged, convert_stash_items through the dispatcher to
# WebP (lossless) and to JPEG (quality 85), 1920 px limit, timed from the
# call to the "done" event; beside ImageMagick's mogrify and the vips command
# run by `xargs -P$(nproc)` on the same files. One run each; prints the wall
# time, the CPU seconds per image (user and system, every process; ours from
# the call to "done"), peak resident memory (the largest process) and the
# ratios. Then the
# latency of estimate_conversion on a 12-megapixel JPEG and PNG.
# Usage: bench/compare_jobs.sh [build-dir]   (default build/default)
set -euo pipefail

BUILD=${1:-build/default}
TOOL=$(realpath "$BUILD/bench/bench_jobs")
COUNT=${COUNT:-40}
JOBS=$(nproc)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pebblecove-jobs-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/photos.sh"
make_photos "$WORK" "$COUNT"

cat >"$WORK/vips_one.sh" <<EOF
#!/bin/sh
exec vips resize "\$1" "$WORK/out/\$(basename "\$1" .jpg).\$2" 0.48 --kernel lanczos3
EOF
chmod +x "$WORK/vips_one.sh"

# Runs a command under /usr/bin/time; sets SECS, PEAK (KiB) and CPU (user
# and system seconds of it and its children).
timed() {
  /usr/bin/time -f "%e %M %U %S" -o "$WORK/time" "$@" >"$WORK/stdout" 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
  read -r SECS PEAK user sys <"$WORK/time"
  CPU=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
}

# COUNT files of the loader $2, at most 1920 px, listed in $1 (one a line).
check_outputs() {
  local n=0 f
  while IFS= read -r f; do
    n=$((n + 1))
    w=$(vipsheader -f width "$f"); h=$(vipsheader -f height "$f"); l=$(vipsheader -f vips-loader "$f")
    [[ "$l" == "$2" && "$w" -le 1920 && "$h" -le 1920 ]] || { echo "bad output: $f ($l ${w}x$h)" >&2; exit 1; }
  done <"$1"
  [[ $n -eq $COUNT ]] || { echo "$n outputs, not $COUNT" >&2; exit 1; }
}

echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg) on $JOBS logical processors"
for target in webp jpeg; do
  if [ "$target" = webp ]; then
    im_opts=(-define webp:lossless=true -format webp); suffix=webp; vips_opts="lossless,strip"; loader=webpload
  else
    im_opts=(-quality 85 -sampling-factor 4:2:0 -format jpg); suffix=jpg; vips_opts="Q=85,strip"; loader=jpegload
  fi
  rm -rf "$WORK/ours"
  BENCH_JOBS_ROOT="$WORK/ours" BENCH_JOBS_LIST="$WORK/ours.list" timed "$TOOL" job "$target" 1920 "$WORK"/in/*.jpg
  os=$(awk '/^job-seconds/ { print $2 }' "$WORK/stdout"); ok=$PEAK; ow=$SECS
  oc=$(awk '/^job-cpu-seconds/ { print $2 }' "$WORK/stdout")
  check_outputs "$WORK/ours.list" "$loader"

  rm -rf "$WORK/out"; mkdir -p "$WORK/out"
  timed mogrify -path "$WORK/out" -resize '1920x1920>' -strip "${im_opts[@]}" "$WORK"/in/*.jpg
  is=$SECS; ik=$PEAK; ic=$CPU
  find "$WORK/out" -type f >"$WORK/im.list"; check_outputs "$WORK/im.list" "$loader"

  rm -rf "$WORK/out"; mkdir -p "$WORK/out"
  timed sh -c "find '$WORK/in' -name '*.jpg' -print0 | xargs -0 -P$JOBS -I{} '$WORK/vips_one.sh' {} '$suffix[$vips_opts]'"
  vs=$SECS; vk=$PEAK; vc=$CPU
  find "$WORK/out" -type f >"$WORK/vips.list"; check_outputs "$WORK/vips.list" "$loader"

  echo "== $COUNT x 12 MP JPEG -> $target, 1920 px limit, one run each"
  printf "  %-18s %7.2f s to \"done\" (%.2f s with start-up and staging)  %.2f CPU s an image  peak %8d KiB\n" \
    pebblecove-job "$os" "$ow" "$(awk -v c="$oc" -v n="$COUNT" 'BEGIN { print c / n }')" "$ok"
  printf "  %-18s %7.2f s  %.2f CPU s an image  peak %8d KiB\n" \
    mogrify "$is" "$(awk -v c="$ic" -v n="$COUNT" 'BEGIN { print c / n }')" "$ik" \
    "xargs-P$JOBS-vips" "$vs" "$(awk -v c="$vc" -v n="$COUNT" 'BEGIN { print c / n }')" "$vk"
  awk -v os="$os" -v is="$is" -v vs="$vs" -v ok="$ok" -v ik="$ik" -v oc="$oc" -v vc="$vc" 'BEGIN {
    printf "  speed vs mogrify       x%.2f (goal >= 4)\n", is / os
    printf "  speed vs xargs vips    x%.2f (goal > 1)\n", vs / os
    printf "  CPU vs the vips CLI    %.2f (goal <= 1)\n", oc / vc
    printf "  peak memory vs mogrify %.2f (goal <= 1.25)\n", ok / ik }'
done
echo "== estimate_conversion, WebP 85 into 1920 px (goal: JPEG p95 <= 100 ms)"
"$TOOL" estimate "$WORK/photo.jpg" "${RUNS:-40}"
"$TOOL" estimate "$WORK/photo.png" "${RUNS:-40}"
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
