# Sourced by the comparison scripts: make_photos DIR COUNT writes one noisy,
# blurred 4000 x 3000 colour photo stand-in as DIR/photo.jpg (quality 90) and
# DIR/photo.png, and COUNT copies of the JPEG under distinct names in DIR/in,
# read once so every tool starts with them in the page cache.
make_photos() {
  local dir=$1 count=$2
  mkdir -p "$dir/in"
  vips gaussnoise "$dir/r.v" 4000 3000 --sigma 40 --mean 128
  vips rot "$dir/r.v" "$dir/g.v" d180
  vips flip "$dir/r.v" "$dir/b.v" horizontal
  vips bandjoin "$dir/r.v $dir/g.v $dir/b.v" "$dir/rgb.v"
  vips gaussblur "$dir/rgb.v" "$dir/blur.v" 3
  vips cast "$dir/blur.v" "$dir/photo.jpg[Q=90]" uchar
  vips cast "$dir/blur.v" "$dir/photo.png" uchar
  rm -f "$dir"/*.v
  for i in $(seq -w 1 "$count"); do cp "$dir/photo.jpg" "$dir/in/photo$i.jpg"; done
  cat "$dir"/in/*.jpg >/dev/null
}
