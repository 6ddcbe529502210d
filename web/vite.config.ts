import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The output is embedded into the executable; one entry chunk, no inline
// scripts (the page runs under a script-src policy with the bundle's hash).
// The application icon's SVG is the front end's light logo, "logo-light".
export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "/",
  build: {
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      output: {
        assetFileNames: (asset) =>
          (asset.names ?? []).includes("app-icon.svg") ? "assets/logo-light-[hash][extname]" : "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts"],
  },
});
