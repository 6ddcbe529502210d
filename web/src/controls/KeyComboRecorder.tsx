import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { comboParts, keyDisplayName, recorderKeyDown, recorderKeyUp, type Recording } from "./keyCombo";

export interface KeyComboRecorderProps {
  value: string;
  onChange(combo: string): void;
  allowSingleModifier?: boolean;
}

// Shows the stored combination; a click records a new one from the keys
// pressed next. While recording, key events go nowhere else.
export function KeyComboRecorder({ value, onChange, allowSingleModifier = false }: KeyComboRecorderProps) {
  const { t } = useTranslation();
  const [recording, setRecording] = useState<Recording | null>(null);
  const latest = useRef({ recording, onChange, allowSingleModifier });
  latest.current = { recording, onChange, allowSingleModifier };

  useEffect(() => {
    if (!recording) return;
    const handle = (e: KeyboardEvent) => {
      const state = latest.current.recording;
      if (!state) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.type === "keydown" && e.repeat) return;
      const step =
        e.type === "keydown"
          ? recorderKeyDown(state, e.code)
          : recorderKeyUp(state, e.code, latest.current.allowSingleModifier);
      if ("recording" in step) {
        setRecording(step.recording);
        latest.current.recording = step.recording;
        return;
      }
      setRecording(null);
      latest.current.recording = null;
      if (step.commit) latest.current.onChange(step.commit);
    };
    window.addEventListener("keydown", handle, true);
    window.addEventListener("keyup", handle, true);
    return () => {
      window.removeEventListener("keydown", handle, true);
      window.removeEventListener("keyup", handle, true);
    };
  }, [recording !== null]);

  const parts = recording ? recording.held.map(keyDisplayName) : comboParts(value);
  return (
    <button
      type="button"
      aria-label={t("settings.pressKey")}
      onClick={() => setRecording({ held: [] })}
      className={`pc-focus flex min-w-[120px] flex-wrap items-center justify-center gap-1 rounded-[10px] border border-(--color-border) bg-(--color-surface) px-2.5 py-1.5 text-[12px] text-(--color-text) ${
        recording ? "pc-pulse-ring" : ""
      }`}
    >
      {parts.length ? (
        parts.map((part, i) => (
          <kbd key={i} className="kbd">
            {part}
          </kbd>
        ))
      ) : (
        <span className="text-hint">{t("settings.pressKey")}</span>
      )}
    </button>
  );
}
