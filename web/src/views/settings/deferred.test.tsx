import { Suspense } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { deferred } from "./deferred";

function Greeting({ name }: { name: string }) {
  return <p>hello {name}</p>;
}

const markup = (node: React.ReactNode) =>
  renderToStaticMarkup(<Suspense fallback={<i>loading</i>}>{node}</Suspense>);

describe("deferred", () => {
  it("shows the fallback until loaded, then renders at once, loading the code once", async () => {
    let loads = 0;
    const Shown = deferred(async () => {
      loads += 1;
      return Greeting;
    });
    expect(markup(<Shown name="dock" />)).toBe("<i>loading</i>");
    await Shown.preload();
    await Shown.preload();
    expect(markup(<Shown name="dock" />)).toBe("<p>hello dock</p>");
    expect(loads).toBe(1);
  });

  it("loads again after a failed load", async () => {
    let fail = true;
    const Shown = deferred(async () => {
      if (fail) throw new Error("chunk missing");
      return Greeting;
    });
    await expect(Shown.preload()).rejects.toThrow("chunk missing");
    fail = false;
    await Shown.preload();
    expect(markup(<Shown name="again" />)).toBe("<p>hello again</p>");
  });
});
