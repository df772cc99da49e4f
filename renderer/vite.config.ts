import { defineConfig } from "vitest/config"
import { fileURLToPath } from "node:url"

// The shell embeds whatever lands in out/renderer; FENK_RENDERER_OUT lets the build put it elsewhere.
const outDir = process.env.FENK_RENDERER_OUT ?? fileURLToPath(new URL("../out/renderer", import.meta.url))

export default defineConfig({
  base: "/",
  oxc: { jsx: { runtime: "automatic" } },
  build: {
    outDir,
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0, // data: URLs for scripts would break the page's script policy
    sourcemap: false,
    rollupOptions: {
      // The kit's gallery page rides along so browser tests can drive the shared components.
      input: {
        main: fileURLToPath(new URL("./index.html", import.meta.url)),
        gallery: fileURLToPath(new URL("./core/kit-gallery/gallery.html", import.meta.url)),
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "e2e/**"],
  },
})
