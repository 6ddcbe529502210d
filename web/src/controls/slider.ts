// The slider's track fill and value text.

export function sliderFill(value: number, min: number, max: number): number {
  if (!(max > min)) return 0;
  return ((value - min) / (max - min)) * 100;
}

export function sliderTrack(fill: number, disabled: boolean): string {
  if (disabled) return "var(--color-surface-3)";
  return `linear-gradient(to right, var(--color-accent) 0%, var(--color-accent) ${fill}%, var(--color-surface-3) ${fill}%, var(--color-surface-3) 100%)`;
}

export function sliderValueText(value: number, suffix?: string, format?: (value: number) => string): string {
  return format ? format(value) : `${value}${suffix ?? ""}`;
}
