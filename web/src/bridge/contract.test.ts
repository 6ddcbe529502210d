// The page's map of commands and events against the back end's own sources:
// a command renamed, added or dropped on either side fails here.

import { describe, expect, it } from "vitest";
import { COMMANDS, EVENTS, type Invoke } from "./commands";

// The C++ sources, read when the test runs.
const cppFiles = import.meta.glob<string>("../../../src/**/*.{cpp,h}", {
  query: "?raw",
  import: "default",
  eager: true,
});

function source(path: string): string {
  const text = cppFiles[`../../../src/${path}`];
  if (text === undefined) throw new Error(`no source src/${path}`);
  return text;
}

// The body of the function whose definition starts at `from` (its first
// "{"), up to the matching "}": string and character literals and comments
// are passed over.
function functionBody(text: string, from: number): string {
  const open = text.indexOf("{", from);
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === '"' || c === "'") {
      for (i++; i < text.length && text[i] !== c; i++) if (text[i] === "\\") i++;
    } else if (c === "/" && text[i + 1] === "/") {
      i = text.indexOf("\n", i);
      if (i < 0) break;
    } else if (c === "{") {
      depth++;
    } else if (c === "}" && --depth === 0) {
      return text.slice(open, i + 1);
    }
  }
  throw new Error("unbalanced braces");
}

// The groups that the command table joins, then each group's row names
// (rows made by dispatch::row or a group's own helper such as item_row).
function dispatcherCommandNames(): string[] {
  const table = source("dispatch/command_table.cpp");
  const body = functionBody(table, table.indexOf("command_table()"));
  const groups = [...body.matchAll(/commands::(\w+_rows)\(\)/g)].map((m) => m[1]);
  expect(groups.length).toBeGreaterThan(0);
  const names: string[] = [];
  for (const group of groups) {
    const definition = new RegExp(`std::vector<dispatch::Row>\\s+${group}\\(\\)\\s*\\{`);
    const found = Object.values(cppFiles)
      .map((text) => ({ text, at: text.search(definition) }))
      .find((f) => f.at >= 0);
    if (!found) throw new Error(`no definition of ${group}`);
    const rows = functionBody(found.text, found.at);
    names.push(...[...rows.matchAll(/\b(?:\w+_)?row\(\s*"([a-z_]+)"/g)].map((m) => m[1]));
  }
  return names;
}

describe("the command map", () => {
  it("names exactly the commands of the back end's table", () => {
    const table = dispatcherCommandNames();
    expect(new Set(table).size).toBe(table.length);
    expect(Object.keys(COMMANDS).sort()).toEqual([...table].sort());
  });
});

describe("the event map", () => {
  const everything = Object.values(cppFiles).join("\n");
  it.each(Object.keys(EVENTS))("%s is a name the back end uses", (name) => {
    expect(everything).toContain(`"${name}"`);
  });
});

describe("the typed call", () => {
  it("takes only known names with their own arguments (checked by the type check)", async () => {
    const seen: unknown[] = [];
    const call = (async (cmd: string, args?: unknown) => seen.push([cmd, args ?? {}])) as unknown as Invoke;
    // @ts-expect-error: no such command
    await call("get_stash_item");
    // @ts-expect-error: the delta is missing
    await call("reorder_stash_item", { id: "1" });
    await call("can_undo");
    await call("reorder_stash_item", { id: "1", delta: -1 });
    expect(seen.length).toBe(4);
  });
});
