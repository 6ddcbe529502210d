import type { StashItem } from "../types";

// A staged file item named `name`, with the fields given replaced.
export function stashItem(id: string, name: string, patch: Partial<StashItem> = {}): StashItem {
  return {
    id, kind: "file", name, sizeBytes: 0, path: null, stagedPath: `/stage/${id}/${name}`, preview: null,
    mimeType: null, selected: false, stagedAt: 0, missing: false, ...patch,
  };
}
