import i18n from "i18next";
import { initReactI18next } from "react-i18next";
import { UiStrings } from "./strings";

export { UiStrings } from "./strings";

// One language, English, which is also the fallback. Inserted values are not
// escaped here: views render every text as plain text.
export function initI18n(): typeof i18n {
  if (!i18n.isInitialized) {
    void i18n.use(initReactI18next).init({
      resources: { en: { translation: UiStrings } },
      lng: "en",
      fallbackLng: "en",
      ns: ["translation"],
      defaultNS: "translation",
      interpolation: { escapeValue: false },
      returnNull: false,
      initAsync: false,
    });
  }
  return i18n;
}
