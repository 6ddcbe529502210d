// Arrow-key stepping in a segmented control, wrapping at both ends. A value
// that is not among the segments stays where it is.
export function stepSegment(ids: readonly string[], value: string, key: string): string | null {
  const at = ids.indexOf(value);
  if (at < 0 || ids.length === 0) return null;
  if (key === "ArrowRight") return ids[(at + 1) % ids.length];
  if (key === "ArrowLeft") return ids[(at - 1 + ids.length) % ids.length];
  return null;
}
