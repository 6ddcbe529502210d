import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { fileTypeIcon } from "./fileTypeIcon";
import { Icon } from "./Icon";
import { IconSet, type IconName } from "./iconSet";

const NAMES = ("close minimize chevron chevronRight search sliders bolt dock settings sparkle moon sun monitor " +
  "keyboard undo check image video audio archive pdf document spreadsheet code text file trash arrowUp arrowDown " +
  "arrowLeft arrowRight dotsGrid user mail external").split(" ");

describe("icons", () => {
  it("the set holds the named drawings, each with at least one shape inside the 20 × 20 grid", () => {
    expect(Object.keys(IconSet).sort()).toEqual([...NAMES].sort());
    for (const shapes of Object.values(IconSet)) {
      expect(shapes.length).toBeGreaterThan(0);
      const numbers = shapes.flatMap(([, a]) =>
        Object.values(a).flatMap((v) => (typeof v === "number" ? [v] : (String(v).match(/-?\d+(\.\d+)?/g) ?? []).map(Number))));
      expect(numbers.every((n) => n >= -20 && n <= 20)).toBe(true);
    }
  });

  it("draws as a stroked, hidden SVG at the given size", () => {
    const svg = renderToStaticMarkup(<Icon name="close" size={10} strokeWidth={2} className="x" />);
    expect(svg).toBe(
      '<svg width="10" height="10" viewBox="0 0 20 20" fill="none" stroke="currentColor" stroke-width="2" ' +
        'stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false" class="x">' +
        '<line x1="5" y1="5" x2="15" y2="15"></line><line x1="15" y1="5" x2="5" y2="15"></line></svg>',
    );
    expect(renderToStaticMarkup(<Icon name="check" />)).toContain('width="16" height="16"');
  });

  it.each<[string, IconName]>([
    ["Report.PDF", "pdf"],
    ["archive.tar.gz", "archive"],
    ["Makefile", "file"],
    ["md", "text"],
    ["clip.MKV", "video"],
    ["sheet.numbers", "spreadsheet"],
    ["main.rs", "code"],
    ["photo.heic", "image"],
    ["notes.", "file"],
  ])("%s shows %s", (name, icon) => {
    expect(fileTypeIcon(name)).toBe(icon);
  });
});
