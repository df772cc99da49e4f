import { defineConfig, type Plugin } from "vitest/config"
import { cpSync } from "node:fs"
import { availableParallelism } from "node:os"
import { join } from "node:path"
import { fileURLToPath } from "node:url"

// pdf.js fetches its character maps, standard fonts, image decoders and colour profiles at run time from
// pdfjs/<folder>/ beside the page; the shell serves them like every other stored asset.
function pdfjsAssets(): Plugin {
  let outDir = ""
  return {
    name: "fenk-pdfjs-assets",
    apply: "build",
    configResolved: (config) => void (outDir = config.build.outDir),
    writeBundle() {
      const from = fileURLToPath(new URL("./node_modules/pdfjs-dist/", import.meta.url))
      for (const folder of ["cmaps", "standard_fonts", "wasm", "iccs"])
        cpSync(join(from, folder), join(outDir, "pdfjs", folder), {
          recursive: true,
          filter: (path) => !/quickjs/.test(path), // The scripting sandbox's engine: forms' scripts never run.
        })
    },
  }
}

// The shell embeds whatever lands in out/renderer; FENK_RENDERER_OUT lets the build put it elsewhere. The kit's
// gallery page is for browser tests only: `vite build --mode gallery` builds it alone, beside the product.
export default defineConfig(({ mode }) => {
  const gallery = mode === "gallery"
  const defaultOut = gallery ? "../out/renderer-gallery" : "../out/renderer"
  // The citation network's lab page (browser tests and benchmark) rides along with the gallery.
  const pages = gallery
    ? ["./core/kit-gallery/gallery.html", "./library/network/lab/network-lab.html"]
    : ["./index.html"]
  return {
    base: "/",
    oxc: { jsx: { runtime: "automatic" } },
    plugins: gallery ? [] : [pdfjsAssets()],
    build: {
      outDir: process.env.FENK_RENDERER_OUT ?? fileURLToPath(new URL(defaultOut, import.meta.url)),
      emptyOutDir: true,
      target: "es2022",
      assetsInlineLimit: 0, // data: URLs for scripts would break the page's script policy
      sourcemap: false,
      rollupOptions: { input: pages.map((page) => fileURLToPath(new URL(page, import.meta.url))) },
    },
    test: {
      environment: "jsdom",
      include: ["**/*.test.{ts,tsx}"],
      exclude: ["node_modules/**", "e2e/**"],
      setupFiles: ["./test-support/setup.ts"],
      // The machine is shared with builds and other suites: a test is slow there, not failed. A worker's start is
      // bounded by Vitest itself (60 s): half the cores start fewer at once, so each gets there on a busy machine.
      testTimeout: 30_000,
      hookTimeout: 60_000,
      teardownTimeout: 60_000,
      maxWorkers: Math.max(2, Math.floor(availableParallelism() / 2)),
    },
  }
})
