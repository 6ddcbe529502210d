import { sliderFill, sliderTrack, sliderValueText } from "./slider";

export interface SliderProps {
  value: number;
  min: number;
  max: number;
  step?: number;
  onChange(value: number): void;
  suffix?: string;
  format?: (value: number) => string;
  disabled?: boolean;
  label?: string;
}

export function Slider({ value, min, max, step = 1, onChange, suffix, format, disabled = false, label }: SliderProps) {
  return (
    <div
      className={`flex min-w-[180px] items-center gap-3 ${disabled ? "pointer-events-none opacity-55" : ""}`}
      aria-disabled={disabled || undefined}
    >
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        disabled={disabled}
        aria-label={label}
        onChange={(e) => onChange(Number(e.currentTarget.value))}
        className={`min-w-0 flex-1 ${disabled ? "cursor-not-allowed" : "cursor-pointer"}`}
        style={{ background: sliderTrack(sliderFill(value, min, max), disabled) }}
      />
      <span className="text-mono min-w-12 text-right text-[11px] text-(--color-text-secondary)">
        {sliderValueText(value, suffix, format)}
      </span>
    </div>
  );
}
