import { WindowFrame } from "./WindowFrame";

export function StashSearchWindow() {
  return (
    <div className="pc-card" data-view="search">
      <WindowFrame title="Search Stash" />
    </div>
  );
}
