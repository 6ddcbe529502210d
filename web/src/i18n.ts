import i18n from "i18next";
import { initReactI18next } from "react-i18next";

// The string table fills `resources` as the views gain their texts; until a
// key exists, t() answers the key itself.
export const resources = { en: { translation: {} } } as const;

export function initI18n(language: string = navigator.language): typeof i18n {
  if (!i18n.isInitialized) {
    void i18n.use(initReactI18next).init({
      resources,
      lng: language.split("-")[0] || "en",
      fallbackLng: "en",
      interpolation: { escapeValue: false },
      initAsync: false,
    });
  }
  return i18n;
}
