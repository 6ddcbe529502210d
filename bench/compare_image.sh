#!/usr/bin/env bash
# Converts 40 generated 12-megapixel JPEGs to WebP and to JPEG (quality 85)
# with a 1920 px limit, with PebbleCove's converter, ImageMagick's mogrify and
# a loop over the vips command, and prints time and peak-memory ratios.
# Usage: bench/compare_image.sh [build-dir]   (default build/default)
set -euo pipefail

BUILD=${1:-build/default}
TOOL=$(realpath "$BUILD/bench/bench_augment")
COUNT=${COUNT:-40}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pebblecove-image-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/in"

# One noisy, blurred colour photo stand-in, copied under distinct names.
vips gaussnoise "$WORK/r.v" 4000 3000 --sigma 40 --mean 128
vips rot "$WORK/r.v" "$WORK/g.v" d180
vips flip "$WORK/r.v" "$WORK/b.v" horizontal
vips bandjoin "$WORK/r.v $WORK/g.v $WORK/b.v" "$WORK/rgb.v"
vips gaussblur "$WORK/rgb.v" "$WORK/blur.v" 3
vips cast "$WORK/blur.v" "$WORK/photo.jpg[Q=90]" uchar
rm -f "$WORK"/*.v
for i in $(seq -w 1 "$COUNT"); do cp "$WORK/photo.jpg" "$WORK/in/photo$i.jpg"; done

# Prints "seconds peak-KiB" for a command.
measure() {
  /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
  cat "$WORK/time"
}

vips_loop() {
  local suffix=$1 opts=$2 out=$3
  for f in "$WORK"/in/*.jpg; do
    vips resize "$f" "$out/$(basename "$f" .jpg).$suffix[$opts]" 0.48 --kernel lanczos3
  done
}
export -f vips_loop
export WORK

for target in webp jpeg; do
  if [ "$target" = webp ]; then
    im_opts=(-define webp:lossless=true -format webp); vips_suffix=webp; vips_opts="lossless,strip"
  else
    im_opts=(-quality 85 -format jpg); vips_suffix=jpg; vips_opts="Q=85,strip"
  fi
  rm -rf "$WORK/ours" "$WORK/im" "$WORK/vips"; mkdir -p "$WORK/ours" "$WORK/im" "$WORK/vips"
  read -r ours_s ours_kb < <(measure "$TOOL" image "$target" 1920 "$WORK/ours" "$WORK"/in/*.jpg)
  read -r im_s im_kb < <(measure mogrify -path "$WORK/im" -resize '1920x1920>' -strip "${im_opts[@]}" "$WORK"/in/*.jpg)
  read -r vips_s vips_kb < <(measure bash -c "vips_loop $vips_suffix $vips_opts $WORK/vips")
  echo "== $COUNT x 12 MP JPEG -> $target, 1920 px limit"
  printf '  pebblecove     %7.2f s  peak %8d KiB\n' "$ours_s" "$ours_kb"
  printf '  mogrify        %7.2f s  peak %8d KiB\n' "$im_s" "$im_kb"
  printf '  vips loop      %7.2f s  peak %8d KiB\n' "$vips_s" "$vips_kb"
  awk -v o="$ours_s" -v i="$im_s" -v v="$vips_s" -v ok="$ours_kb" -v ik="$im_kb" 'BEGIN {
    printf "  speed vs mogrify  x%.2f (goal >= 4)\n", i / o
    printf "  speed vs vips     x%.2f (goal > 1)\n", v / o
    printf "  peak memory vs mogrify  %.2f (goal < 1)\n", ok / ik }'
done
