import type { SeedFile } from "./projectTypes"

export type ManuscriptFormat = "markdown" | "latex"
export type ManuscriptLayout = "single" | "split"

const lines = (...text: string[]) => text.map((line) => line + "\n").join("")

function latexMain(body: string) {
  return lines(
    "\\documentclass[11pt]{article}",
    "",
    "\\title{Untitled manuscript}",
    "\\author{}",
    "\\date{\\today}",
    "",
    "\\begin{document}",
    "\\maketitle",
    "",
    "\\begin{abstract}",
    "\\end{abstract}",
    "",
    body,
    "",
    "\\end{document}",
  )
}

/// Anything but the exact words falls back to the single-file LaTeX starter.
export function manuscriptFormat(format: unknown): ManuscriptFormat {
  return format === "markdown" ? "markdown" : "latex"
}

export function manuscriptLayout(layout: unknown): ManuscriptLayout {
  return layout === "split" ? "split" : "single"
}

/// The files a new manuscript starts with, and the one to open first.
export function starterManuscriptFiles(
  format: ManuscriptFormat,
  layout: ManuscriptLayout,
): { files: SeedFile[]; open: string } {
  if (format === "markdown") {
    return {
      files: [
        { relPath: "main.md", content: lines("# Untitled manuscript", "", "## Abstract", "", "## Introduction") },
      ],
      open: "main.md",
    }
  }
  if (layout === "split") {
    return {
      files: [
        { relPath: "main.tex", content: latexMain("\\input{sections/introduction}") },
        {
          relPath: "sections/introduction.tex",
          content: lines("%!TEX root = ../main.tex", "\\section{Introduction}", ""),
        },
      ],
      open: "main.tex",
    }
  }
  return { files: [{ relPath: "main.tex", content: latexMain("\\section{Introduction}") }], open: "main.tex" }
}
