// The page's stroke icons on a 20 × 20 grid, as SVG shapes.

type Shape =
  | ["path", { d: string }]
  | ["line", { x1: number; y1: number; x2: number; y2: number }]
  | ["circle", { cx: number; cy: number; r: number }]
  | ["rect", { x: number; y: number; width: number; height: number; rx?: number }];

const line = (x1: number, y1: number, x2: number, y2: number): Shape => ["line", { x1, y1, x2, y2 }];
const circle = (cx: number, cy: number, r: number): Shape => ["circle", { cx, cy, r }];
const rect = (x: number, y: number, width: number, height: number, rx?: number): Shape => [
  "rect",
  rx === undefined ? { x, y, width, height } : { x, y, width, height, rx },
];
const path = (d: string): Shape => ["path", { d }];

// Eight short rays around the centre, from radius r1 to r2.
function rays(r1: number, r2: number): Shape[] {
  return Array.from({ length: 8 }, (_, i) => {
    const a = (i * Math.PI) / 4;
    const round = (v: number) => Math.round(v * 100) / 100;
    return line(
      round(10 + r1 * Math.cos(a)),
      round(10 + r1 * Math.sin(a)),
      round(10 + r2 * Math.cos(a)),
      round(10 + r2 * Math.sin(a)),
    );
  });
}

const page = path("M5.5 2.5h6l3.5 3.5v11.5h-9.5z");
const fold = path("M11.5 2.5v3.5h3.5");

export const IconSet = {
  close: [line(5, 5, 15, 15), line(15, 5, 5, 15)],
  minimize: [line(5, 10, 15, 10)],
  chevron: [path("M5 7.5l5 5 5-5")],
  chevronRight: [path("M7.5 5l5 5-5 5")],
  search: [circle(9, 9, 5), line(12.8, 12.8, 16, 16)],
  sliders: [line(3, 6, 17, 6), circle(12.5, 6, 1.5), line(3, 14, 17, 14), circle(6.5, 14, 1.5)],
  bolt: [path("M11 3L5 11h4.5l-1 6 6.5-8.5h-4.5z")],
  dock: [rect(3, 12, 14, 4, 2), circle(7, 14, 0.6), circle(10, 14, 0.6), circle(13, 14, 0.6)],
  settings: [circle(10, 10, 2), ...rays(4.5, 7)],
  sparkle: [path("M10 3l1.6 4.4 3.9 1.6-3.9 1.6L10 15l-1.6-4.4L4.5 9l3.9-1.6z")],
  moon: [path("M15.5 12.5A6.5 6.5 0 0 1 7.5 4.5a6.5 6.5 0 1 0 8 8z")],
  sun: [circle(10, 10, 3), ...rays(5, 7)],
  monitor: [rect(3, 4, 14, 9, 1.5), line(10, 13, 10, 16), line(7, 16, 13, 16)],
  keyboard: [
    rect(3, 6, 14, 8, 1.5),
    circle(6, 9, 0.5),
    circle(8.7, 9, 0.5),
    circle(11.3, 9, 0.5),
    circle(14, 9, 0.5),
    line(7, 11.5, 13, 11.5),
  ],
  undo: [path("M4.5 8.5h7.5a3.5 3.5 0 0 1 0 7h-5"), path("M7 6L4.5 8.5 7 11")],
  check: [path("M4.5 10.5L8 14l7.5-7.5")],
  image: [rect(3, 4, 14, 12, 2), circle(7.5, 8, 1.25), path("M3.5 14.5l4-4 3 3 2-2 4 4")],
  video: [rect(2.5, 5, 10, 10, 2), path("M12.5 8.5l5-3v9l-5-3z")],
  audio: [path("M8 14.5V4.5l8-1.5v10"), circle(6, 14.5, 2), circle(14, 13, 2)],
  archive: [rect(3, 4, 14, 3.5, 1), path("M4 7.5v8.5h12V7.5"), line(8.5, 10.5, 11.5, 10.5)],
  pdf: [page, fold],
  document: [page, fold, line(8, 11, 12.5, 11), line(8, 14, 12.5, 14)],
  spreadsheet: [rect(3, 4, 14, 12, 1.5), line(3, 8, 17, 8), line(3, 12, 17, 12), line(7.5, 4, 7.5, 16), line(12, 4, 12, 16)],
  code: [path("M7.5 6L3.5 10l4 4"), path("M12.5 6l4 4-4 4")],
  text: [line(4, 6, 16, 6), line(4, 10, 16, 10), line(4, 14, 11, 14)],
  file: [page, fold],
  trash: [line(3.5, 5.5, 16.5, 5.5), path("M8 5.5V3.5h4v2"), path("M5 5.5l1 11h8l1-11")],
  arrowUp: [line(10, 16, 10, 4), path("M5.5 8.5L10 4l4.5 4.5")],
  arrowDown: [line(10, 4, 10, 16), path("M5.5 11.5L10 16l4.5-4.5")],
  arrowLeft: [line(16, 10, 4, 10), path("M8.5 5.5L4 10l4.5 4.5")],
  arrowRight: [line(4, 10, 16, 10), path("M11.5 5.5L16 10l-4.5 4.5")],
  dotsGrid: [5, 10, 15].flatMap((y) => [5, 10, 15].map((x) => circle(x, y, 1))),
  user: [circle(10, 7, 3), path("M4 17a6 6 0 0 1 12 0")],
  mail: [rect(3, 5, 14, 10, 1.5), path("M3.5 6l6.5 5 6.5-5")],
  external: [path("M14 11v4.5H4.5V6H9"), line(10, 10, 16, 4), path("M11.5 4H16v4.5")],
} satisfies Record<string, Shape[]>;

export type IconName = keyof typeof IconSet;
export type { Shape };
