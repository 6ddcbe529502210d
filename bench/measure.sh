# Sourced by the comparison scripts; they set WORK first.
# measure FILE CMD...: runs CMD (its output in $WORK/out) and appends
# "wall-seconds cpu-seconds peak-KiB" to FILE.
measure() {
  local into=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$WORK/time" "$@" >"$WORK/out" 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$WORK/time" >>"$into"
}
# median FILE [COLUMN]: the median of one column (default the first).
median() { cut -d' ' -f"${2:-1}" "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
