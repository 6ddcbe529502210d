import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The output is embedded into the executable; one entry chunk (each view and
// the settings tabs not shown first are chunks of their own), no inline
// scripts (the page runs under a script-src policy with the bundle's hash).
export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "/",
  build: {
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2048,
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
