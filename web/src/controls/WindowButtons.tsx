import { currentWindow } from "../bridge";
import { warnIgnored } from "../stores/backend";
import { Icon } from "../icons/Icon";

const round =
  "pc-focus flex h-6 w-6 items-center justify-center rounded-full text-(--color-text-secondary) transition-colors duration-150 active:scale-95";

// Minimize and close; the row is not part of the window-drag area.
export function WindowButtons({ minimizable = true }: { minimizable?: boolean }) {
  const act = (op: "minimize" | "close") => () => {
    const w = currentWindow();
    (op === "minimize" ? w.minimize() : w.close()).catch(warnIgnored(op));
  };
  return (
    <div className="flex gap-1" onMouseDown={(e) => e.stopPropagation()}>
      {minimizable && (
        <button
          type="button"
          aria-label="Minimize"
          className={`${round} hover:bg-(--color-surface-2) hover:text-(--color-text)`}
          onClick={act("minimize")}
        >
          <Icon name="minimize" size={12} strokeWidth={1.8} />
        </button>
      )}
      <button
        type="button"
        aria-label="Close"
        className={`${round} hover:bg-(--color-danger) hover:text-white`}
        onClick={act("close")}
      >
        <Icon name="close" size={12} strokeWidth={1.8} />
      </button>
    </div>
  );
}
