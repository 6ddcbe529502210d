import { useEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { AnimatePresence, motion } from "motion/react";
import { useReducedMotionQuery } from "../stores/reducedMotion";
import { trapTab } from "./focusTrap";

export interface ModalProps {
  open: boolean;
  onClose(): void;
  title?: ReactNode;
  subtitle?: ReactNode;
  footer?: ReactNode;
  width?: number;
  children?: ReactNode;
}

const SPRING = { type: "spring", stiffness: 380, damping: 30 } as const;

export function Modal({ open, onClose, title, subtitle, footer, width = 420, children }: ModalProps) {
  const reduced = useReducedMotionQuery();
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") close.current();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [open]);

  return createPortal(
    <AnimatePresence>
      {open && (
        <motion.div
          key="backdrop"
          className="fixed inset-0 z-60 flex items-center justify-center bg-[rgba(0,0,0,0.18)]"
          initial={{ opacity: reduced ? 1 : 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: reduced ? 1 : 0 }}
          transition={{ duration: reduced ? 0 : 0.15 }}
          onMouseDown={(e) => {
            if (e.target === e.currentTarget) close.current();
          }}
        >
          <ModalPanel width={width} reduced={reduced} title={title} subtitle={subtitle} footer={footer}>
            {children}
          </ModalPanel>
        </motion.div>
      )}
    </AnimatePresence>,
    document.body,
  );
}

function ModalPanel({
  width,
  reduced,
  title,
  subtitle,
  footer,
  children,
}: Pick<ModalProps, "title" | "subtitle" | "footer" | "children"> & { width: number; reduced: boolean }) {
  const panel = useRef<HTMLDivElement>(null);
  // Takes the focus while open, keeps it on Tab and Shift+Tab, and gives it
  // back on closing.
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    panel.current?.focus({ preventScroll: true });
    const onKey = (e: KeyboardEvent) => {
      const own = panel.current;
      const dialogs = document.querySelectorAll('[role="dialog"][aria-modal="true"]');
      if (own && dialogs[dialogs.length - 1] === own) trapTab(own, e);
    };
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      before?.focus({ preventScroll: true });
    };
  }, []);
  return (
    <motion.div
      ref={panel}
      role="dialog"
      aria-modal="true"
      tabIndex={-1}
      className="material-popover flex max-h-[90%] flex-col overflow-hidden rounded-[18px] shadow-(--shadow-card)! outline-none"
      style={{ width }}
      initial={reduced ? { opacity: 0 } : { opacity: 0, y: 12, scale: 0.96 }}
      animate={reduced ? { opacity: 1 } : { opacity: 1, y: 0, scale: 1 }}
      exit={reduced ? { opacity: 0 } : { opacity: 0, y: 8, scale: 0.98 }}
      transition={reduced ? { duration: 0 } : SPRING}
      onMouseDown={(e) => e.stopPropagation()}
    >
      {(title || subtitle) && (
        <header className="flex flex-col gap-0.5 px-5 pt-4 pb-3">
          {title && <div className="text-title leading-[1.2]">{title}</div>}
          {subtitle && <div className="text-hint">{subtitle}</div>}
        </header>
      )}
      <div className="min-h-0 flex-1 overflow-y-auto px-5 pb-4">{children}</div>
      {footer && (
        <footer className="flex items-center justify-end gap-2 border-t border-(--color-border) px-5 py-3">{footer}</footer>
      )}
    </motion.div>
  );
}
