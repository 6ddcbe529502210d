import { describe, expect, it } from "vitest";

// Read from disk: the test run hands style sheets to its imports empty.
const fsModule = "node:fs";
const { readFileSync } = (await import(/* @vite-ignore */ fsModule)) as {
  readFileSync(path: URL, encoding: "utf8"): string;
};
const sheet = readFileSync(new URL("./style.css", import.meta.url), "utf8");

// The style sheet's rules, read as the engine would cascade the few forms
// the surfaces use: hex colours, tokens and mixes with transparent.
const css = sheet.replace(/\/\*[\s\S]*?\*\//g, "");
const rules = [...css.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map(([, selectors, body]) => ({
  selectors: selectors.split(",").map((s) => s.trim()),
  declarations: [...body.matchAll(/([\w-]+)\s*:\s*([^;]+);/g)].map(([, name, value]) => [name, value.trim()]),
}));

function declared(selector: string, property: string): string[] {
  return rules
    .filter((r) => r.selectors.includes(selector))
    .flatMap((r) => r.declarations.filter(([name]) => name === property).map(([, value]) => value));
}

function tokens(theme: "dark" | "light"): Map<string, string> {
  const blocks = theme === "dark" ? [":root"] : [":root", ':root[data-theme="light"]'];
  const set = new Map<string, string>();
  for (const block of blocks)
    for (const r of rules.filter((r) => r.selectors.includes(block)))
      for (const [name, value] of r.declarations) set.set(name, value);
  return set;
}

function hexAlpha(hex: string): number {
  const digits = hex.slice(1);
  if (digits.length === 8) return parseInt(digits.slice(6), 16) / 255;
  if (digits.length === 4) return parseInt(digits[3] + digits[3], 16) / 255;
  return 1;
}

// The alpha of a background value at a chrome opacity, or NaN for a form this
// reader does not know.
function alphaOf(value: string, vars: Map<string, string>, opacity: number): number {
  const v = value.replace(/var\((--[\w-]+)\)/g, (_, name: string) =>
    name === "--chrome-opacity" ? String(opacity) : (vars.get(name) ?? "?"),
  );
  if (/^#[0-9a-f]+$/i.test(v)) return hexAlpha(v);
  const mix = /^color-mix\(in srgb,\s*(#[0-9a-f]+),\s*transparent calc\(\(1 - ([\d.]+)\) \* ([\d.]+)%\)\)$/i.exec(v);
  if (mix) return hexAlpha(mix[1]) * (1 - ((1 - Number(mix[2])) * Number(mix[3])) / 100);
  const rgb = /^rgb\([\d\s]+\/\s*([\d.]+)\)$/.exec(v);
  if (rgb) return Number(rgb[1]);
  return Number.NaN;
}

describe("surfaces drawn over the page", () => {
  // The settings allow a background opacity from 0.4 to 1.
  const cases = ["material-popover", "material-tooltip"].flatMap((surface) =>
    (["dark", "light"] as const).flatMap((theme) => [0.4, 0.7, 0.94, 1].map((o) => [surface, theme, o] as const)),
  );
  it.each(cases)("%s in the %s theme at opacity %s hides the page behind it", (surface, theme, opacity) => {
    const backgrounds = declared(`.${surface}`, "background");
    expect(backgrounds.length).toBeGreaterThan(0);
    // The last declaration wins; every earlier one is a fallback.
    expect(alphaOf(backgrounds[backgrounds.length - 1], tokens(theme), opacity)).toBe(1);
  });

  it("the card still follows the opacity setting", () => {
    const backgrounds = declared(".material-card", "background");
    expect(backgrounds.join(" ")).toContain("--chrome-opacity");
  });
});
