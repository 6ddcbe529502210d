// Each window loads the same page; its fragment picks the view once.

export type ViewName = "search" | "notifications" | "preview" | "settings";

export function viewForFragment(hash: string): ViewName {
  if (hash === "#search") return "search";
  if (hash === "#notifications") return "notifications";
  if (hash === "#preview" || hash.startsWith("#preview/")) return "preview";
  return "settings";
}
