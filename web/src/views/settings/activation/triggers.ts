import type { TriggerName } from "../../../types";

// Turning a trigger on appends it; turning it off removes it; the others
// keep their order. Both off leaves an empty list.
export function setTrigger(list: readonly TriggerName[], name: TriggerName, on: boolean): TriggerName[] {
  const rest = list.filter((t) => t !== name);
  return on ? (list.includes(name) ? [...list] : [...rest, name]) : rest;
}
