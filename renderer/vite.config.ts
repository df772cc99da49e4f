import { defineConfig } from "vitest/config"
import { fileURLToPath } from "node:url"

// The shell embeds whatever lands in out/renderer; FENK_RENDERER_OUT lets the build put it elsewhere. The kit's
// gallery page is for browser tests only: `vite build --mode gallery` builds it alone, beside the product.
export default defineConfig(({ mode }) => {
  const gallery = mode === "gallery"
  const defaultOut = gallery ? "../out/renderer-gallery" : "../out/renderer"
  const page = gallery ? "./core/kit-gallery/gallery.html" : "./index.html"
  return {
    base: "/",
    oxc: { jsx: { runtime: "automatic" } },
    build: {
      outDir: process.env.FENK_RENDERER_OUT ?? fileURLToPath(new URL(defaultOut, import.meta.url)),
      emptyOutDir: true,
      target: "es2022",
      assetsInlineLimit: 0, // data: URLs for scripts would break the page's script policy
      sourcemap: false,
      rollupOptions: { input: fileURLToPath(new URL(page, import.meta.url)) },
    },
    test: {
      environment: "jsdom",
      include: ["**/*.test.{ts,tsx}"],
      exclude: ["node_modules/**", "e2e/**"],
    },
  }
})
