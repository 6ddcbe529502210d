// The root-element settings that select and adjust the style tokens: theme,
// accent, chrome opacity, tint and reduced motion.

import { useEffect } from "react";
import type { Preferences, Rgb } from "../types";
import { subscribe, together, useBackend, type Backend } from "./backend";

export const DEFAULT_ACCENT: Rgb = [10, 132, 255];
const DEFAULT_OPACITY = 0.94;
const DEFAULT_TINT_STRENGTH = 0.18;

export interface RootSettings {
  "--accent-rgb": string;
  "--color-accent": string;
  "--color-accent-fg": string;
  "--chrome-opacity": string;
  "--color-card-tint-rgb": string;
  "--color-card-tint-mix": string;
  reducedMotion: "true" | "false";
}

type GeneralLike = Partial<Preferences["general"]> | undefined;

function isRgb(value: unknown): value is Rgb {
  return Array.isArray(value) && value.length === 3 && value.every((c) => typeof c === "number");
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function accentForeground([r, g, b]: Rgb): string {
  return 0.2126 * r + 0.7152 * g + 0.0722 * b > 170 ? "#0b0b0f" : "#ffffff";
}

export function rootSettings(prefs: Preferences | null, systemAccent: Rgb, osReducedMotion: boolean): RootSettings {
  const general: GeneralLike = prefs?.general;
  const accent = isRgb(general?.customAccent) ? general.customAccent : systemAccent;
  const tint = isRgb(general?.customTint) ? general.customTint : null;
  const opacity = prefs ? numberOr(general?.backgroundOpacity, DEFAULT_OPACITY) : DEFAULT_OPACITY;
  const strength = numberOr(general?.customTintStrength, DEFAULT_TINT_STRENGTH);
  const channels = accent.join(" ");
  return {
    "--accent-rgb": channels,
    "--color-accent": `rgb(${channels})`,
    "--color-accent-fg": accentForeground(accent),
    "--chrome-opacity": clamp(opacity, 0.4, 1).toFixed(3),
    "--color-card-tint-rgb": tint ? tint.join(" ") : "0 0 0",
    "--color-card-tint-mix": tint ? `${(clamp(strength, 0, 0.6) * 100).toFixed(1)}%` : "0.0%",
    reducedMotion: general?.reducedMotion === true || osReducedMotion ? "true" : "false",
  };
}

export function applyRootSettings(root: HTMLElement, settings: RootSettings): void {
  const { reducedMotion, ...variables } = settings;
  for (const [name, value] of Object.entries(variables)) root.style.setProperty(name, value);
  root.setAttribute("data-reduced-motion", reducedMotion);
}

// "system" leaves the default (dark) token set; the page does not follow the
// operating system's own light or dark appearance.
export function applyTheme(root: HTMLElement, prefs: Preferences | null | undefined): void {
  const theme: unknown = prefs?.general?.theme;
  if (typeof theme !== "string") return;
  if (theme === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", theme);
}

// What a window's look was first drawn with, asked for before its first
// render; a sync started from it asks nothing again.
export interface StartLook {
  prefs: Preferences;
  accent: Rgb;
}

let lastSystemAccent: Rgb | null = null;

// The system accent as last answered on this page, if it was asked.
export function knownSystemAccent(): Rgb | null {
  return lastSystemAccent;
}

// null when it failed or gave none.
export function askSystemAccent(backend: Backend): Promise<Rgb | null> {
  return backend.invoke("get_system_accent").then(
    (c) => (c ? (lastSystemAccent = [c.r, c.g, c.b]) : null),
    () => null,
  );
}

export function sameRgb(a: Rgb, b: Rgb): boolean {
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}

// The theme and the root settings at once, before the first render.
export function applyStartLook(root: HTMLElement, look: StartLook, osReducedMotion: boolean): void {
  applyTheme(root, look.prefs);
  applyRootSettings(root, rootSettings(look.prefs, look.accent, osReducedMotion));
}

// Settles once the first theme sync has applied the stored theme (or found
// none to apply).
let themeSettled: () => void = () => {};
export const firstThemeApplied = new Promise<void>((resolve) => {
  themeSettled = resolve;
});

export function startThemeSync(backend: Backend, root: HTMLElement, start?: StartLook): () => void {
  let live = true;
  if (!start) {
    backend.invoke("get_preferences").then(
      (prefs) => {
        if (live) applyTheme(root, prefs);
        themeSettled();
      },
      () => themeSettled(),
    );
  } else {
    themeSettled();
  }
  const stop = subscribe(backend, "preferences-changed", (prefs) => applyTheme(root, prefs));
  return () => {
    live = false;
    stop();
  };
}

export function startAppearanceSync(
  backend: Backend,
  write: (settings: RootSettings) => void,
  osReducedMotion: () => boolean,
  start?: StartLook,
): () => void {
  let live = true;
  let accent: Rgb = start?.accent ?? DEFAULT_ACCENT;
  let prefs: Preferences | null = start?.prefs ?? null;
  const render = () => live && write(rootSettings(prefs, accent, osReducedMotion()));
  if (!start) {
    render();
    askSystemAccent(backend).then((c) => {
      if (!live || !c) return;
      accent = c;
      render();
    });
    backend.invoke("get_preferences").then(
      (answer) => {
        if (!live) return;
        prefs = answer;
        render();
      },
      () => {},
    );
  }
  const stop = subscribe(backend, "preferences-changed", (payload) => {
    prefs = payload;
    render();
  });
  return together(() => (live = false), stop);
}

export const REDUCED_MOTION_QUERY = "(prefers-reduced-motion: reduce)";

export function osPrefersReducedMotion(): boolean {
  return globalThis.matchMedia?.(REDUCED_MOTION_QUERY).matches ?? false;
}

export function useThemeSync(start?: StartLook): void {
  const backend = useBackend();
  useEffect(() => startThemeSync(backend, document.documentElement, start), [backend, start]);
}

export function useAppearanceSync(start?: StartLook): void {
  const backend = useBackend();
  useEffect(() => {
    const root = document.documentElement;
    return startAppearanceSync(backend, (s) => applyRootSettings(root, s), osPrefersReducedMotion, start);
  }, [backend, start]);
}

// The stored look asked for at once and written on the root: a window's
// first render comes with it. Undefined when the back end could not say.
export function askStartLook(backend: Backend, root: HTMLElement): Promise<StartLook | undefined> {
  return Promise.all([backend.invoke("get_preferences"), askSystemAccent(backend)]).then(
    ([prefs, accent]) => {
      const start: StartLook = { prefs, accent: accent ?? DEFAULT_ACCENT };
      applyStartLook(root, start, osPrefersReducedMotion());
      return start;
    },
    () => undefined,
  );
}
