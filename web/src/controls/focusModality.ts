// Text fields match :focus-visible on a click as well, so their keyboard
// focus ring follows how the focus arrived: a key press marks the html
// element, a pointer press clears the mark.
export function installFocusModality(root: HTMLElement = document.documentElement): void {
  document.addEventListener("keydown", (e) => {
    if (e.key === "Tab" || e.key.startsWith("Arrow")) root.setAttribute("data-focus-keyboard", "");
  }, true);
  document.addEventListener("pointerdown", () => root.removeAttribute("data-focus-keyboard"), true);
}
