import { useState, type ButtonHTMLAttributes, type ReactNode } from "react";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger";

const LOOK: Record<ButtonVariant, { text: string; bg: string; hover: string }> = {
  primary: { text: "var(--color-accent-fg)", bg: "var(--color-accent)", hover: "var(--color-accent)" },
  secondary: {
    text: "var(--color-accent)",
    bg: "rgb(var(--accent-rgb, 10 132 255) / 0.12)",
    hover: "rgb(var(--accent-rgb, 10 132 255) / 0.18)",
  },
  ghost: { text: "var(--color-text)", bg: "transparent", hover: "var(--color-surface-2)" },
  danger: { text: "var(--color-danger)", bg: "var(--color-danger-bg)", hover: "rgb(255 69 58 / 0.2)" },
};

export interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children"> {
  variant?: ButtonVariant;
  leading?: ReactNode;
  loading?: boolean;
  children?: ReactNode;
}

export function Button({
  variant = "secondary",
  leading,
  loading = false,
  disabled = false,
  className = "",
  style,
  onMouseEnter,
  onMouseLeave,
  children,
  ...rest
}: ButtonProps) {
  const [hovered, setHovered] = useState(false);
  const off = disabled || loading;
  const look = LOOK[variant];
  return (
    <button
      type="button"
      {...rest}
      disabled={off}
      aria-busy={loading || undefined}
      className={`pc-focus inline-flex items-center justify-center gap-1.5 rounded-[10px] px-3 py-1.5 text-[12px] font-medium transition-colors duration-150 ${
        off ? "cursor-not-allowed opacity-40" : "cursor-pointer"
      } ${className}`}
      style={{ color: look.text, background: hovered && !off ? look.hover : look.bg, ...style }}
      onMouseEnter={(e) => {
        setHovered(true);
        onMouseEnter?.(e);
      }}
      onMouseLeave={(e) => {
        setHovered(false);
        onMouseLeave?.(e);
      }}
    >
      {loading ? <span className="pc-spinner h-3! w-3!" aria-hidden="true" /> : leading}
      {children}
    </button>
  );
}
