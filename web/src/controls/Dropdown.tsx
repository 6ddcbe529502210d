import { useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../icons/Icon";
import { PresenceDiv } from "./PresenceDiv";
import { menuPlacement, nextOptionIndex, type MenuPlacement } from "./placement";
import { useDismiss } from "./useDismiss";

export interface DropdownOption {
  value: string;
  label: string;
}

export interface DropdownProps {
  value: string;
  options: readonly DropdownOption[];
  onChange(value: string): void;
  label: string;
}

const EASE = [0.2, 0.8, 0.2, 1] as const;

export function Dropdown({ value, options, onChange, label }: DropdownProps) {
  const [placement, setPlacement] = useState<MenuPlacement | null>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const open = placement !== null;
  const shown = options.find((o) => o.value === value)?.label ?? value;

  const openMenu = () => {
    const box = trigger.current?.getBoundingClientRect();
    if (box) setPlacement(menuPlacement(box, window.innerWidth, window.innerHeight));
  };
  const closeMenu = (refocus: boolean) => {
    setPlacement(null);
    if (refocus) trigger.current?.focus({ preventScroll: true });
  };

  useDismiss(open, [trigger, menu], (how, event) => {
    if (how === "escape") event.preventDefault();
    closeMenu(how === "escape");
  });

  // Opening moves the focus to the selected option (or the first).
  useLayoutEffect(() => {
    if (!open) return;
    const buttons = menu.current?.querySelectorAll<HTMLButtonElement>("[role=option]");
    const selected = options.findIndex((o) => o.value === value);
    buttons?.[Math.max(0, selected)]?.focus({ preventScroll: true });
  }, [open]);

  const onMenuKey = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    const buttons = Array.from(menu.current?.querySelectorAll<HTMLButtonElement>("[role=option]") ?? []);
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const next = nextOptionIndex(at, buttons.length, e.key);
    if (next !== at && next >= 0) {
      e.preventDefault();
      buttons[next].focus({ preventScroll: true });
    }
  };

  return (
    <>
      <button
        ref={trigger}
        type="button"
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => (open ? closeMenu(false) : openMenu())}
        className="pc-focus flex min-w-[120px] items-center justify-between gap-2 rounded-[10px] border border-(--color-border) bg-(--color-surface) px-2.5 py-1.5 text-[12px] font-medium text-(--color-text)"
      >
        <span className="truncate">{shown}</span>
        <Icon
          name="chevron"
          size={12}
          strokeWidth={1.8}
          className="shrink-0 transition-transform duration-150"
          style={{ transform: open ? "rotate(180deg)" : undefined }}
        />
      </button>
      {createPortal(
        <PresenceDiv
          shown={placement !== null}
          ref={menu}
          role="listbox"
          aria-label={label}
          className="material-popover fixed z-9999 flex flex-col rounded-[12px] p-1"
          style={
            placement
              ? { top: placement.top, bottom: placement.bottom, right: placement.right, minWidth: placement.minWidth }
              : undefined
          }
          motion={{
            initial: { opacity: 0, scale: 0.96, y: placement?.up ? 4 : -4 },
            animate: { opacity: 1, scale: 1, y: 0 },
            exit: { opacity: 0, scale: 0.96 },
            transition: { duration: 0.12, ease: EASE },
          }}
          onKeyDown={onMenuKey}
        >
          {options.map((o) => {
            const selected = o.value === value;
            return (
              <button
                key={o.value}
                type="button"
                role="option"
                aria-selected={selected}
                onClick={() => {
                  onChange(o.value);
                  closeMenu(true);
                }}
                className={`pc-focus flex items-center justify-between gap-3 rounded-[8px] px-2.5 py-1.5 text-left text-[12px] ${
                  selected
                    ? "bg-[rgb(var(--accent-rgb,10_132_255)/0.1)] text-(--color-accent)"
                    : "text-(--color-text) hover:bg-(--color-surface-2)"
                }`}
              >
                <span className="truncate">{o.label}</span>
                {selected && <Icon name="check" size={12} strokeWidth={2} className="shrink-0" />}
              </button>
            );
          })}
        </PresenceDiv>,
        document.body,
      )}
    </>
  );
}
