export interface SwitchProps {
  checked: boolean;
  onChange(next: boolean): void;
  label: string;
  disabled?: boolean;
}

export function Switch({ checked, onChange, label, disabled = false }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      className={`pc-focus relative h-[22px] w-9 shrink-0 rounded-full transition-colors duration-150 ${
        disabled ? "cursor-not-allowed opacity-40" : "cursor-pointer"
      }`}
      style={{ background: checked ? "var(--color-accent)" : "var(--color-surface-3)" }}
    >
      <span
        className="absolute top-0.5 h-[18px] w-[18px] rounded-full bg-white shadow-[0_1px_2px_rgba(0,0,0,0.25)] transition-[left] duration-150"
        style={{ left: checked ? 16 : 2 }}
      />
    </button>
  );
}
