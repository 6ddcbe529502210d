import { describe, expect, it } from "vitest";
import { fakeBackend, settle } from "../testing/fakeBackend";
import type { Preferences, Rgb } from "../types";
import {
  applyRootSettings,
  applyStartLook,
  applyTheme,
  DEFAULT_ACCENT,
  rootSettings,
  startAppearanceSync,
  startThemeSync,
  type RootSettings,
} from "./appearance";

function prefs(general: Partial<Preferences["general"]>): Preferences {
  return { general } as unknown as Preferences;
}

// A stand-in for the html element: attributes and style properties.
function fakeRoot() {
  const attributes = new Map<string, string>();
  const style = new Map<string, string>();
  const el = {
    setAttribute: (n: string, v: string) => attributes.set(n, v),
    removeAttribute: (n: string) => attributes.delete(n),
    getAttribute: (n: string) => attributes.get(n) ?? null,
    style: { setProperty: (n: string, v: string) => style.set(n, v) },
  };
  return { el: el as unknown as HTMLElement, attributes, style };
}

describe("root-element settings", () => {
  it.each<[string, Preferences | null, Rgb, boolean, Partial<RootSettings>]>([
    ["no preferences: defaults", null, DEFAULT_ACCENT, false, {
      "--accent-rgb": "10 132 255", "--color-accent": "rgb(10 132 255)", "--color-accent-fg": "#ffffff",
      "--chrome-opacity": "0.940", "--color-card-tint-rgb": "0 0 0", "--color-card-tint-mix": "0.0%",
      reducedMotion: "false" }],
    ["opacity below the range", prefs({ backgroundOpacity: 0.2 }), DEFAULT_ACCENT, false, { "--chrome-opacity": "0.400" }],
    ["opacity above the range", prefs({ backgroundOpacity: 1.5 }), DEFAULT_ACCENT, false, { "--chrome-opacity": "1.000" }],
    ["strength capped", prefs({ customTint: [255, 170, 120], customTintStrength: 0.9 }), DEFAULT_ACCENT, false,
      { "--color-card-tint-rgb": "255 170 120", "--color-card-tint-mix": "60.0%" }],
    ["strength absent", prefs({ customTint: [120, 190, 240] }), DEFAULT_ACCENT, false, { "--color-card-tint-mix": "18.0%" }],
    ["no tint whatever the strength", prefs({ customTint: null, customTintStrength: 0.5 }), DEFAULT_ACCENT, false,
      { "--color-card-tint-rgb": "0 0 0", "--color-card-tint-mix": "0.0%" }],
    ["bright custom accent", prefs({ customAccent: [255, 214, 10] }), DEFAULT_ACCENT, false,
      { "--accent-rgb": "255 214 10", "--color-accent": "rgb(255 214 10)", "--color-accent-fg": "#0b0b0f" }],
    ["pure blue", prefs({ customAccent: [0, 0, 255] }), DEFAULT_ACCENT, false, { "--color-accent-fg": "#ffffff" }],
    ["luminance of exactly 170", prefs({ customAccent: [170, 170, 170] }), DEFAULT_ACCENT, false,
      { "--color-accent-fg": "#ffffff" }],
    ["system accent without a custom one", prefs({ customAccent: null }), [255, 159, 10], false,
      { "--accent-rgb": "255 159 10", "--color-accent-fg": "#ffffff" }],
    ["reduced motion from the preferences", prefs({ reducedMotion: true }), DEFAULT_ACCENT, false, { reducedMotion: "true" }],
    ["reduced motion from the system", prefs({ reducedMotion: false }), DEFAULT_ACCENT, true, { reducedMotion: "true" }],
  ])("%s", (_, p, accent, osReduced, expected) => {
    expect(rootSettings(p, accent, osReduced)).toMatchObject(expected);
  });

  it("are written as style properties and the reduced-motion attribute", () => {
    const root = fakeRoot();
    applyRootSettings(root.el, rootSettings(prefs({ reducedMotion: true }), DEFAULT_ACCENT, false));
    expect(root.style.get("--color-accent")).toBe("rgb(10 132 255)");
    expect(root.style.has("reducedMotion")).toBe(false);
    expect(root.attributes.get("data-reduced-motion")).toBe("true");
  });
});

describe("theme", () => {
  it("sets data-theme for light and dark and removes it for system", () => {
    const root = fakeRoot();
    applyTheme(root.el, prefs({ theme: "light" }));
    expect(root.attributes.get("data-theme")).toBe("light");
    applyTheme(root.el, prefs({ theme: "dark" }));
    expect(root.attributes.get("data-theme")).toBe("dark");
    applyTheme(root.el, prefs({ theme: "system" }));
    expect(root.attributes.has("data-theme")).toBe(false);
  });

  it("follows the loaded preferences, then every broadcast, until stopped", async () => {
    const backend = fakeBackend();
    backend.answer("get_preferences", () => prefs({ theme: "light" }));
    const root = fakeRoot();
    const stop = startThemeSync(backend, root.el);
    await settle();
    expect(root.attributes.get("data-theme")).toBe("light");
    backend.fire("preferences-changed", prefs({ theme: "system" }));
    expect(root.attributes.has("data-theme")).toBe(false);
    stop();
    await settle();
    expect(backend.listeners("preferences-changed")).toBe(0);
    backend.fire("preferences-changed", prefs({ theme: "dark" }));
    expect(root.attributes.has("data-theme")).toBe(false);
  });

  it("keeps the attribute when the preferences cannot be read", async () => {
    const backend = fakeBackend();
    backend.answer("get_preferences", () => {
      throw "Command get_preferences not found";
    });
    const root = fakeRoot();
    root.el.setAttribute("data-theme", "light");
    startThemeSync(backend, root.el);
    await settle();
    expect(root.attributes.get("data-theme")).toBe("light");
  });
});

describe("appearance behaviour", () => {
  it("writes from the system accent and the preferences as each arrives; late answers are dropped", async () => {
    const backend = fakeBackend();
    const written: RootSettings[] = [];
    const stop = startAppearanceSync(backend, (s) => written.push(s), () => false);
    const [accent, loaded] = backend.pending;
    expect([accent.cmd, loaded.cmd]).toEqual(["get_system_accent", "get_preferences"]);
    accent.resolve({ r: 48, g: 209, b: 88 });
    await settle();
    expect(written.at(-1)?.["--accent-rgb"]).toBe("48 209 88");
    expect(written.at(-1)?.["--chrome-opacity"]).toBe("0.940");
    backend.fire("preferences-changed", prefs({ backgroundOpacity: 0.5, customAccent: null }));
    expect(written.at(-1)).toMatchObject({ "--accent-rgb": "48 209 88", "--chrome-opacity": "0.500" });
    stop();
    const count = written.length;
    loaded.resolve(prefs({ backgroundOpacity: 0.8 }));
    await settle();
    expect(written.length).toBe(count);
  });

  it("keeps the start accent #0a84ff when the system accent fails", async () => {
    const backend = fakeBackend();
    backend.answer("get_system_accent", () => {
      throw "receiving on a closed channel";
    });
    backend.answer("get_preferences", () => prefs({}));
    const written: RootSettings[] = [];
    startAppearanceSync(backend, (s) => written.push(s), () => false);
    await settle();
    expect(written.at(-1)?.["--color-accent"]).toBe("rgb(10 132 255)");
  });

  it("started from the look written before the first render: asks nothing, writes only on a broadcast", async () => {
    const backend = fakeBackend();
    const root = fakeRoot();
    const start = { prefs: prefs({ theme: "light", backgroundOpacity: 0.7 }), accent: [48, 209, 88] as Rgb };
    applyStartLook(root.el, start, false);
    expect(root.attributes.get("data-theme")).toBe("light");
    expect(root.style.get("--accent-rgb")).toBe("48 209 88");
    expect(root.style.get("--chrome-opacity")).toBe("0.700");
    const written: RootSettings[] = [];
    const stopTheme = startThemeSync(backend, root.el, start);
    const stopLook = startAppearanceSync(backend, (s) => written.push(s), () => false, start);
    await settle();
    expect(backend.calls).toEqual([]);
    expect(written).toEqual([]);
    backend.fire("preferences-changed", prefs({ theme: "dark", backgroundOpacity: 0.5 }));
    expect(root.attributes.get("data-theme")).toBe("dark");
    expect(written.at(-1)).toMatchObject({ "--accent-rgb": "48 209 88", "--chrome-opacity": "0.500" });
    stopTheme();
    stopLook();
  });
});
