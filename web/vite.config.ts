import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The output is embedded into the executable; one entry chunk, no inline
// scripts (the page runs under a script-src policy with the bundle's hash).
export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "/",
  build: {
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2048,
    rolldownOptions: { output: { codeSplitting: false } },
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
