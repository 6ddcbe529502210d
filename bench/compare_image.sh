#!/usr/bin/env bash
# Converts COUNT generated 12-megapixel JPEGs to WebP (lossless) and to JPEG
# (quality 85, 4:2:0) with a 1920 px limit, with PebbleCove's converter,
# ImageMagick's mogrify and the vips command run by `xargs -P$(nproc)`.
# The three are alternated over RUNS rounds; each prints the median wall
# time, CPU seconds (user + system, per image too) and peak resident memory
# (the largest process: one vips per image, one mogrify, our one process).
# Every output is checked: COUNT files, each of the format asked for, at
# most 1920 px, not empty.
# Usage: bench/compare_image.sh [build-dir]   (default build/default)
set -euo pipefail

BUILD=${1:-build/default}
TOOL=$(realpath "$BUILD/bench/bench_augment")
COUNT=${COUNT:-40}
RUNS=${RUNS:-3}
JOBS=$(nproc)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pebblecove-image-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/photos.sh"
make_photos "$WORK" "$COUNT"

# Appends "seconds cpu-seconds peak-KiB" for a command to the file $1.
measure() {
  local into=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$WORK/time" >>"$into"
}

# COUNT outputs below $1 (any depth), each a $2 file of at most 1920 px.
check_outputs() {
  local dir=$1 loader=$2 n=0 f
  while IFS= read -r -d '' f; do
    n=$((n + 1))
    [[ -s "$f" ]] || { echo "empty output: $f" >&2; exit 1; }
    w=$(vipsheader -f width "$f"); h=$(vipsheader -f height "$f"); l=$(vipsheader -f vips-loader "$f")
    [[ "$l" == "$loader" && "$w" -le 1920 && "$h" -le 1920 ]] || { echo "bad output: $f ($l ${w}x$h)" >&2; exit 1; }
  done < <(find "$dir" -type f -print0)
  [[ $n -eq $COUNT ]] || { echo "$dir: $n outputs, not $COUNT" >&2; exit 1; }
}

# Median of each column of a file of "seconds cpu peak" lines.
medians() {
  for col in 1 2 3; do cut -d' ' -f$col "$1" | sort -g | awk '{ v[NR] = $1 } END { printf "%s ", v[int((NR + 1) / 2)] }'; done
  echo
}

# One vips process an image, $(nproc) at a time: vips_all.sh SUFFIX[OPTIONS]
cat >"$WORK/vips_one.sh" <<EOF
#!/bin/sh
exec vips resize "\$1" "$WORK/out/\$(basename "\$1" .jpg).\$2" 0.48 --kernel lanczos3
EOF
cat >"$WORK/vips_all.sh" <<EOF
#!/bin/sh
find "$WORK/in" -name '*.jpg' -print0 | xargs -0 -P$JOBS -I{} "$WORK/vips_one.sh" {} "\$1"
EOF
chmod +x "$WORK/vips_one.sh" "$WORK/vips_all.sh"

echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for target in webp jpeg; do
  if [ "$target" = webp ]; then
    im_opts=(-define webp:lossless=true -format webp); suffix=webp; vips_opts="lossless,strip"; loader=webpload
  else
    im_opts=(-quality 85 -sampling-factor 4:2:0 -format jpg); suffix=jpg; vips_opts="Q=85,strip"; loader=jpegload
  fi
  rm -f "$WORK"/ours.txt "$WORK"/im.txt "$WORK"/vips.txt
  for run in $(seq 1 "$RUNS"); do
    for tool in ours im vips; do
      rm -rf "$WORK/out"; mkdir -p "$WORK/out"
      case $tool in
        ours) measure "$WORK/ours.txt" "$TOOL" image "$target" 1920 "$WORK/out" "$WORK"/in/*.jpg ;;
        im) measure "$WORK/im.txt" mogrify -path "$WORK/out" -resize '1920x1920>' -strip "${im_opts[@]}" "$WORK"/in/*.jpg ;;
        vips) measure "$WORK/vips.txt" "$WORK/vips_all.sh" "$suffix[$vips_opts]" ;;
      esac
      check_outputs "$WORK/out" "$loader"
    done
  done
  read -r os oc ok < <(medians "$WORK/ours.txt")
  read -r is ic ik < <(medians "$WORK/im.txt")
  read -r vs vc vk < <(medians "$WORK/vips.txt")
  echo "== $COUNT x 12 MP JPEG -> $target, 1920 px limit, median of $RUNS alternated runs"
  for row in "pebblecove $os $oc $ok" "mogrify $is $ic $ik" "xargs-P$JOBS-vips $vs $vc $vk"; do
    read -r name s c k <<<"$row"
    awk -v n="$name" -v s="$s" -v c="$c" -v k="$k" -v count="$COUNT" \
      'BEGIN { printf "  %-16s %7.2f s  CPU %7.2f s (%.3f s an image)  peak %8d KiB\n", n, s, c, c / count, k }'
  done
  awk -v os="$os" -v is="$is" -v vs="$vs" -v oc="$oc" -v vc="$vc" -v ok="$ok" -v ik="$ik" 'BEGIN {
    printf "  speed vs mogrify       x%.2f (goal >= 4)\n", is / os
    printf "  speed vs xargs vips    x%.2f\n", vs / os
    printf "  CPU vs xargs vips      %.2f (goal <= 1)\n", oc / vc
    printf "  peak memory vs mogrify %.2f (goal <= 1.25)\n", ok / ik }'
done
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
