// What every settings tab is given, and how its edits reach the preferences.

import type { Preferences } from "../../types";

export type SectionEdit = Partial<Preferences>;

export interface TabProps {
  prefs: Preferences;
  // Takes one or more whole sections; the merged whole object is sent.
  update(sections: SectionEdit): void;
}

export type TabId = "general" | "activation" | "dock" | "convert" | "advanced" | "account";

// Each section given replaces that whole section; the others stay as held.
export function mergeSections(prefs: Preferences | null, sections: SectionEdit): Preferences | null {
  return prefs ? { ...prefs, ...sections } : null;
}

// An operation that changes one key of one section: {section: copy with the key changed}.
export function keySetter<S extends keyof Preferences>({ prefs, update }: TabProps, section: S) {
  return <K extends keyof Preferences[S]>(key: K, value: Preferences[S][K]) =>
    update({ [section]: { ...prefs[section], [key]: value } } as SectionEdit);
}
