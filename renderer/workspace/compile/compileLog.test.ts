// @vitest-environment node
import { execFileSync, spawnSync } from "node:child_process"
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs"
import { tmpdir } from "node:os"
import { dirname, join } from "node:path"
import { afterAll, beforeAll, describe, expect, it } from "vitest"
import {
  COMPILE_ISSUES_MAX,
  countBySeverity,
  issueJumpTarget,
  parseCompileLog,
  UNEXPLAINED_FAILURE,
  type CompileIssue,
} from "./compileLog"

const placed = (issues: CompileIssue[]) =>
  issues.map(({ severity, file, line, message, count }) => ({ severity, file, line, message, count }))

// What the shell hands back after real TeX runs with its own options: the console output of every run of the
// compiler, and on a failure the build folder's log files behind it.
describe("parseCompileLog over what the shell reports of real TeX runs", { timeout: 120_000 }, () => {
  let folder = ""
  const options = ["-interaction=nonstopmode", "-halt-on-error", "-file-line-error", "-synctex=1", "-recorder"]
  const write = (files: Record<string, string>) => {
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(dirname(join(folder, path)), { recursive: true })
      writeFileSync(join(folder, path), text)
    }
  }
  const console_ = (program: string, ...args: string[]) => {
    const run = spawnSync(program, args, { cwd: folder, encoding: "utf8" })
    return run.stdout + run.stderr
  }
  const pdflatexTwice = () =>
    console_("pdflatex", ...options, "main.tex") + console_("pdflatex", ...options, "main.tex")
  const failure = (output: string) =>
    "LaTeX compile failed.\n" + output + "\n\n===== main.log =====\n" + readFileSync(join(folder, "main.log"), "utf8")
  beforeAll(() => void (folder = mkdtempSync(join(tmpdir(), "fenk-texrun-"))))
  afterAll(() => rmSync(folder, { recursive: true, force: true }))

  it("shows the final pass only: a citation the second pass resolves leaves no warning", () => {
    write({
      "main.tex":
        "\\documentclass{article}\n\\begin{document}\nAs shown \\cite{alpha}.\n" +
        "\\begin{thebibliography}{9}\n\\bibitem{alpha} A. Author. Title. 2020.\n\\end{thebibliography}\n" +
        "\\end{document}\n",
    })
    const log = pdflatexTwice()
    expect(log).toContain("Citation `alpha' on page 1 undefined") // The first pass's, gone from the second.
    expect(parseCompileLog(log)).toEqual([])
  })

  it("places a warning in the file TeX was reading, with a line number TeX wrapped at 79 columns", () => {
    const filler = Array.from({ length: 681 }, (_, i) => `Filler line ${i + 1}.`).join("\n")
    write({
      "main.tex": "\\documentclass{article}\n\\begin{document}\n\\input{intro/intro}\n\\end{document}\n",
      "intro/intro.tex": filler + "\nSee \\ref{a-long-label-xyz}.\n",
    })
    const log = pdflatexTwice()
    expect(log).toContain("on input line 6\n82.") // TeX's own wrapping, cutting the number.
    expect(placed(parseCompileLog(log))).toEqual([
      {
        severity: "warning",
        file: "intro/intro.tex",
        line: 682,
        message: "Reference `a-long-label-xyz' on page 1 undefined on input line 682.",
        count: 1,
      },
      { severity: "warning", file: "main.tex", line: null, message: "There were undefined references.", count: 1 },
    ])
    const [reference] = parseCompileLog(log)
    expect(issueJumpTarget(reference, "main.tex")).toEqual({ file: "intro/intro.tex", line: 682 })
  })

  it("keeps following the file nesting past a bad box whose file closes right after it", () => {
    write({
      "main.tex":
        "\\documentclass{article}\n\\begin{document}\n\\input{chapters/intro}\nSee \\ref{nowhere}.\n\\end{document}\n",
      "chapters/intro.tex":
        "\\section{Intro}\nA sentence with an \\hbox{very long stretch of words that cannot fit on one line at all, however it is set}.\n\n",
    })
    const log = pdflatexTwice()
    expect(log).toMatch(/Overfull \\hbox .*\n.*\n\)\n/) // The file closes on the line after the box's text.
    expect(placed(parseCompileLog(log))).toEqual([
      {
        severity: "warning",
        file: "main.tex",
        line: 4,
        message: "Reference `nowhere' on page 1 undefined on input line 4.",
        count: 1,
      },
      { severity: "warning", file: "main.tex", line: null, message: "There were undefined references.", count: 1 },
    ])
  })

  it("counts a failed compile's error once, though the console and the log both hold it, and not TeX's stop", () => {
    write({ "main.tex": "\\documentclass{article}\n\\begin{document}\nQuokkas smile.\n\\badmacro\n\\end{document}\n" })
    const text = failure(console_("pdflatex", ...options, "main.tex"))
    expect(text.match(/Undefined control sequence/g)).toHaveLength(2)
    expect(text).toContain("==> Fatal error occurred, no output PDF file produced!")
    expect(placed(parseCompileLog(text))).toEqual([
      { severity: "error", file: "main.tex", line: 4, message: "Undefined control sequence.", count: 1 },
    ])
  })

  it("keeps an error its own when a warning of exactly 79 characters comes before it", () => {
    write({
      "main.tex":
        "\\documentclass{article}\n\\begin{document}\nSee \\ref{fifteen-letters}.\n\\badmacro\n\\end{document}\n",
    })
    const text = failure(console_("pdflatex", ...options, "main.tex"))
    const warning = "LaTeX Warning: Reference `fifteen-letters' on page 1 undefined on input line 3."
    expect(warning).toHaveLength(79)
    expect(text).toContain(warning + "\n\n\n./main.tex:4: Undefined control sequence.")
    const issues = parseCompileLog(text)
    // The error first, though the log has the warning before it.
    expect(placed(issues).slice(0, 2)).toEqual([
      { severity: "error", file: "main.tex", line: 4, message: "Undefined control sequence.", count: 1 },
      {
        severity: "warning",
        file: "main.tex",
        line: 3,
        message: "Reference `fifteen-letters' on page 1 undefined on input line 3.",
        count: 1,
      },
    ])
    expect(countBySeverity(issues).error).toBe(1)
  })

  it("lists a package warning whose text is all on the lines after its name", () => {
    write({
      "main.tex":
        "\\documentclass{article}\n\\usepackage{ctable}\n\\begin{document}\n" +
        "\\ctable[cap=,caption=Quokkas]{c}{}{\\FL a\\\\ \\LL}\n\\end{document}\n",
    })
    const log = pdflatexTwice()
    expect(log).toContain("Package ctable Warning: \n(ctable)")
    expect(placed(parseCompileLog(log))).toContainEqual({
      severity: "warning",
      file: "main.tex",
      line: null,
      message: "An empty cap= option prevents lot/loc entry only if the caption package is loaded!.",
      count: 1,
    })
  })

  it("points BibTeX's warnings about an entry to the database, at the entry's line when BibTeX names it", () => {
    write({
      "thesis.tex":
        "\\documentclass{article}\n\\begin{document}\nSee \\cite{alpha} and \\cite{beta}.\n" +
        "\\bibliographystyle{plain}\n\\bibliography{sources/refs}\n\\end{document}\n",
      "sources/refs.bib":
        "@article{alpha, title={A}, author={B}, year={2000}}\n\n@quokka{beta, title={C}, author={D}, year={2001}}\n",
    })
    const log = console_("latexmk", "-pdf", ...options, "thesis.tex")
    const bibtex = parseCompileLog(log).filter((issue) => issue.message.startsWith("BibTeX: "))
    expect(bibtex.map((issue) => [issue.message, issueJumpTarget(issue, "thesis.tex")])).toEqual([
      ['BibTeX: entry type for "beta" isn\'t style-file defined', { file: "sources/refs.bib", line: 3 }],
      ["BibTeX: empty journal in alpha", { file: "sources/refs.bib", line: 1 }],
    ])
  })

  it("makes BibTeX's errors the failed build's rows: a database it cannot open, an entry it cannot read", () => {
    const cites = "\\documentclass{article}\n\\begin{document}\nSee \\cite{alpha} and \\cite{beta}.\n"
    const entry = "@article{alpha, title={A}, author={B}, journal={C}, year={2000}}\n"
    write({ "refs.bib": entry + "\n" + entry + entry.replace("alpha", "beta") })
    const failedBibtex = (database: string) => {
      write({ "main.tex": cites + `\\bibliographystyle{plain}\n\\bibliography{${database}}\n\\end{document}\n` })
      const output = console_("pdflatex", ...options, "main.tex") + console_("bibtex", "main")
      return failure(output) + "\n\n===== main.blg =====\n" + readFileSync(join(folder, "main.blg"), "utf8")
    }
    const unopened = parseCompileLog(failedBibtex("../shared/refs"))
    expect(placed(unopened.filter((issue) => issue.message.startsWith("BibTeX: ")))).toEqual([
      {
        severity: "error",
        file: null,
        line: null,
        message: "BibTeX: I couldn't open database file ../shared/refs.bib",
        count: 1,
      },
      { severity: "error", file: null, line: null, message: "BibTeX: I found no database files", count: 1 },
    ])
    // Every key is missing because nothing was read: the database is not blamed for them.
    expect(unopened.some((issue) => issue.message.startsWith("Missing BibTeX entries"))).toBe(false)
    expect(issueJumpTarget(unopened[0], "main.tex")).toEqual({ file: "main.tex", line: 1 })

    const repeated = parseCompileLog(failedBibtex("refs"))
    expect(placed(repeated).filter((issue) => issue.severity === "error")).toEqual([
      { severity: "error", file: "refs.bib", line: 3, message: "BibTeX: Repeated entry", count: 1 },
    ])
    for (const left of ["main.aux", "main.bbl", "main.blg"]) rmSync(join(folder, left), { force: true })
  })

  it("reads latexmk's final pass and BibTeX's last run, each warning once", () => {
    write({
      "main.tex":
        "\\documentclass{article}\n\\begin{document}\nSee \\cite{alpha} and \\cite{zeta}.\n" +
        "\\bibliographystyle{plain}\n\\bibliography{refs}\n\\end{document}\n",
      "refs.bib": "@article{alpha, title={A}, author={B}, journal={C}, year={2000}}\n",
    })
    rmSync(join(folder, "main.aux"), { force: true })
    const log = console_("latexmk", "-pdf", ...options, "main.tex")
    expect(log.match(/This is pdfTeX/g)?.length).toBeGreaterThan(1)
    expect(placed(parseCompileLog(log))).toEqual([
      { severity: "warning", file: "refs.bib", line: 1, message: "Missing BibTeX entries: zeta.", count: 1 },
      {
        severity: "warning",
        file: "main.tex",
        line: 3,
        message: "Citation `zeta' on page 1 undefined on input line 3.",
        count: 1,
      },
      { severity: "warning", file: "main.tex", line: null, message: "There were undefined references.", count: 1 },
    ])
  })

  it("gathers biber's missing keys under the database it read, and sends biblatex's rows about them there", () => {
    write({
      "paper.tex":
        "\\documentclass{article}\n\\usepackage[backend=biber]{biblatex}\n\\addbibresource{bib/refs.bib}\n" +
        "\\begin{document}\nSee \\cite{alpha}, \\cite{zeta} and \\cite{eta}.\n\\printbibliography\n\\end{document}\n",
      "bib/refs.bib": "@article{alpha, title={A}, author={B}, journal={C}, year={2000}}\n",
    })
    const issues = parseCompileLog(console_("latexmk", "-pdf", ...options, "paper.tex"))
    expect(placed(issues)[0]).toEqual({
      severity: "warning",
      file: "bib/refs.bib",
      line: 1,
      message: "Missing BibTeX entries: eta, zeta.",
      count: 2,
    })
    const unfound = issues.filter((issue) => issue.message.includes("could not be found in the database"))
    expect(unfound.map((issue) => issueJumpTarget(issue, "paper.tex"))).toEqual([
      { file: "bib/refs.bib", line: 1 },
      { file: "bib/refs.bib", line: 1 },
    ])
  })
})

describe("parseCompileLog over pdfTeX logs", { timeout: 60_000 }, () => {
  let folder = ""
  const run = (program: string, ...args: string[]) => {
    try {
      execFileSync(program, args, { cwd: folder, stdio: "ignore" })
    } catch {
      // Broken documents fail on purpose.
    }
  }
  const compile = (name: string, body: string) => {
    writeFileSync(
      join(folder, name + ".tex"),
      "\\documentclass{article}\n\\begin{document}\n" + body + "\\end{document}\n",
    )
    run("pdflatex", "-interaction=nonstopmode", "-halt-on-error", "-file-line-error", name + ".tex")
    return readFileSync(join(folder, name + ".log"), "latin1")
  }
  beforeAll(() => void (folder = mkdtempSync(join(tmpdir(), "fenk-texlog-"))))
  afterAll(() => rmSync(folder, { recursive: true, force: true }))

  it("places an undefined control sequence at its file and line", () => {
    const issues = parseCompileLog(compile("undefined", "Hello.\n\\badmacro\n"))
    expect(issues[0]).toEqual({
      severity: "error",
      file: "undefined.tex",
      line: 4,
      message: "Undefined control sequence.",
      count: 1,
    })
    expect(issueJumpTarget(issues[0], "undefined.tex")).toEqual({ file: "undefined.tex", line: 4 })
  })

  it("reports a missing input file in the file that asks for it, and not the stop that follows", () => {
    const issues = parseCompileLog(compile("missing", "Hello.\n\n\\input{nothere}\n"))
    expect(issues.map(({ severity, file, line, message }) => [severity, file, line, message])).toEqual([
      ["error", "missing.tex", null, "LaTeX Error: File `nothere.tex' not found."],
    ])
  })

  it("warns of an \\include whose file is gone, and not of the build's own files a first pass lacks", () => {
    const issues = parseCompileLog(compile("chapters", "\\tableofcontents\nHello.\n\\include{gone}\n"))
    expect(issues.map(({ severity, file, line, message }) => [severity, file, line, message])).toEqual([
      ["warning", "chapters.tex", null, "No file gone.tex."],
    ])
  })

  it("gathers BibTeX's missing keys first, keeps LaTeX's warnings with their lines, and ignores bad boxes", () => {
    writeFileSync(join(folder, "refs.bib"), "@article{alpha, title={A}, author={B}, journal={C}, year={2000}}\n")
    const body =
      "\\textsc{\\textbf{Bold caps}} \\cite{zeta}\\cite{alpha}\\cite{beta}\n\n" +
      "\\hbox to 10pt{This is far too wide for ten points}\n\\bibliographystyle{plain}\n\\bibliography{refs}\n"
    compile("cited", body)
    run("bibtex", "cited")
    const log =
      compile("cited", body) + "\n\n===== cited.blg =====\n" + readFileSync(join(folder, "cited.blg"), "latin1")
    const issues = parseCompileLog(log)
    expect(issues[0]).toEqual({
      severity: "warning",
      file: "refs.bib",
      line: 1,
      message: "Missing BibTeX entries: beta, zeta.",
      count: 2,
      jumpFile: "refs.bib",
      jumpLine: 1,
      detail: "Add BibTeX entries for: beta, zeta.",
    })
    expect(issues).toContainEqual(
      expect.objectContaining({
        severity: "warning",
        line: 3,
        message: "Citation `zeta' on page 1 undefined on input line 3.",
      }),
    )
    // A warning's further lines are part of it, its input line too.
    expect(issues).toContainEqual(
      expect.objectContaining({
        line: 3,
        message: "Font shape `OT1/cmr/bx/sc' undefined using `OT1/cmr/bx/n' instead on input line 3.",
      }),
    )
    expect(issues.some((issue) => /didn't find|Overfull/.test(issue.message))).toBe(false)
    expect(countBySeverity(issues).error).toBe(0)
  })
})

const issue = (partial: Partial<CompileIssue>): CompileIssue => ({
  severity: "error",
  file: null,
  line: null,
  message: "m",
  count: 1,
  ...partial,
})

describe("parseCompileLog by hand", () => {
  it("follows TeX's file nesting past names with blanks and the document's own parentheses", () => {
    const log = [
      "This is pdfTeX, Version 3.141592653-2.6-1.40.24 (TeX Live 2022/Debian) (preloaded format=pdflatex)",
      "(./main.tex",
      "(/usr/share/texlive/texmf-dist/tex/latex/base/article.cls",
      "(/usr/share/texlive/texmf-dist/tex/latex/base/size10.clo))",
      "(./my chapter/one two.tex [1{/var/lib/texmf/fonts/map/pdftex/updmap/pdftex.map}]",
      "Overfull \\hbox (12.0pt too wide) in paragraph at lines 3--4",
      "[]\\OT1/cmr/m/n/10 A sentence (with an open parenthesis",
      "",
      "Package natbib Warning: Citation `k(' on page 1 undefined on input line 4.",
      "",
      ") (./main.aux)",
      "LaTeX Warning: There were undefined references.",
      ")",
    ].join("\n")
    expect(parseCompileLog(log).map(({ file, line }) => [file, line])).toEqual([
      ["my chapter/one two.tex", 4],
      ["main.tex", null],
    ])
  })

  it("lists a package warning written on lines of its own after its name, up to TeX's blank line", () => {
    // As the Hagenberg thesis class warns about its age, with ^^J in its text.
    const log = [
      "(/usr/share/texlive/texmf-dist/tex/latex/hagenberg-thesis/hgb.sty",
      "Package hagenberg-thesis Warning: ",
      "**************************************************************** ",
      "NOTE: 'hagenberg-thesis' is 2238 days old - pls. check for updates ",
      "at https://github.com/Digital-Media/HagenbergThesis ",
      "**************************************************************** ",
      " on input line 100.",
      "",
      "Package hyperref Warning: Rerun to get /PageLabels entry.",
      "",
      ")",
    ].join("\n")
    expect(parseCompileLog(log).map(({ message, line }) => [message, line])).toEqual([
      [
        "NOTE: 'hagenberg-thesis' is 2238 days old - pls. check for updates at " +
          "https://github.com/Digital-Media/HagenbergThesis on input line 100.",
        100,
      ],
      ["Rerun to get /PageLabels entry.", null],
    ])
  })

  it("puts the build's own notes above everything, over a success and under a failure's heading", () => {
    const unsettled =
      'The document has not settled: TeX\'s last pass still says "LaTeX Warning: There were undefined references."'
    const skipped = "The project's latexmkrc was not run: latexmk is left out where a project configures it."
    const success = [
      `Fenk warning: ${unsettled}`,
      "This is pdfTeX, Version 3.14",
      "(./main.tex",
      "LaTeX Warning: There were undefined references.",
      ")",
    ]
    expect(placed(parseCompileLog(success.join("\n")))).toEqual([
      { severity: "warning", file: null, line: null, message: unsettled, count: 1 },
      { severity: "warning", file: "main.tex", line: null, message: "There were undefined references.", count: 1 },
    ])
    const failure = [
      "LaTeX compile failed.",
      `Fenk: ${skipped}`,
      "This is pdfTeX, Version 3.14",
      "(./main.tex",
      "./main.tex:3: LaTeX Error: File `scipy.cls' not found.",
      ")",
    ]
    expect(placed(parseCompileLog(failure.join("\n")))).toEqual([
      { severity: "info", file: null, line: null, message: skipped, count: 1 },
      { severity: "error", file: "main.tex", line: 3, message: "LaTeX Error: File `scipy.cls' not found.", count: 1 },
    ])
    // Only at the top: TeX's own words further down are TeX's.
    expect(parseCompileLog("This is pdfTeX, Version 3.14\nFenk: a word of the document's\n")).toEqual([])
  })

  it("never reads clean after a failure: the build's own word of how a pass ended, else that nothing says why", () => {
    const killed = [
      "LaTeX compile failed.",
      "Fenk error: pdflatex was ended by signal 9 (Killed) before it finished.",
      "This is pdfTeX, Version 3.14",
      "(./main.tex",
      "LaTeX2e <2022-11-01>",
    ]
    expect(placed(parseCompileLog(killed.join("\n")))).toEqual([
      {
        severity: "error",
        file: null,
        line: null,
        message: "pdflatex was ended by signal 9 (Killed) before it finished.",
        count: 1,
      },
    ])
    for (const heading of ["LaTeX compile failed.", "LaTeX compile timed out."])
      expect(placed(parseCompileLog(heading + "\nThis is pdfTeX, Version 3.14\n(./main.tex\n"))).toEqual([
        { severity: "error", file: null, line: null, message: UNEXPLAINED_FAILURE, count: 1 },
      ])
    expect(parseCompileLog("This is pdfTeX, Version 3.14\n(./main.tex)\nOutput written on main.pdf\n")).toEqual([])
  })

  it("counts a repeated warning once and reads its input line", () => {
    const log = Array(40).fill("LaTeX Warning: Reference `x' undefined on input line 9.").join("\r\n")
    expect(parseCompileLog(log)).toEqual([
      issue({ severity: "warning", line: 9, message: "Reference `x' undefined on input line 9.", count: 40 }),
    ])
  })

  it("takes a TeX error's line from a marker up to five lines on, and jumps to the compile target there", () => {
    const near = parseCompileLog("! Missing $ inserted.\n<inserted text>\nl.17 x^2\n")
    expect(near).toEqual([issue({ line: 17, message: "Missing $ inserted." })])
    expect(issueJumpTarget(near[0], "paper/main.tex")).toEqual({ file: "paper/main.tex", line: 17 })
    expect(parseCompileLog("! Too far.\n1\n2\n3\n4\n5\nl.3 x")[0].line).toBeNull()
  })

  it("folds requested fonts into one info at the end and drops engine notes and halts", () => {
    const log = [
      'warning: main.tex:3: Requested font "Foo" at 10pt',
      "error: main.tex:4: Undefined control sequence",
      'warning: main.tex:3: Requested font "Bar" at 10pt',
      "warning: main.tex:5: -> a note about the line above",
      'warning: main.tex:6: Requested font "Baz" at 12pt',
      "error: halted on potentially-recoverable error as specified",
      "error: the engine gave up",
    ].join("\n")
    expect(parseCompileLog(log)).toEqual([
      issue({ file: "main.tex", line: 4, message: "Undefined control sequence" }),
      issue({ message: "the engine gave up" }),
      issue({ severity: "info", message: "Font substitutions (3 requested)", count: 3 }),
    ])
  })

  it("names the database in the missing-entries issue and shows at most five keys", () => {
    const keys = ["b", "a", "c", "d", "e", "f"]
    const log = [
      "Database file #1: ./refs.bib",
      ...keys.map((k) => `Warning--I didn't find a database entry for "${k}"`),
    ]
    const [first] = parseCompileLog(log.join("\n"))
    expect(first).toMatchObject({
      severity: "warning",
      file: "refs.bib",
      message: "Missing BibTeX entries: a, b, c, d, e, and 1 more.",
      count: 6,
      jumpFile: "refs.bib",
      jumpLine: 1,
      detail: "Add BibTeX entries for: a, b, c, d, e, f.",
    })
  })

  it("makes an empty bibliography an error pointing at the database when keys are missing", () => {
    const log = [
      "Database file #1: refs.bib",
      "./main.bbl:3: LaTeX Error: Something's wrong--perhaps a missing \\item.",
      'Warning--I didn\'t find a database entry for "k"',
    ].join("\n")
    const issues = parseCompileLog(log)
    expect(issues[0]).toMatchObject({ severity: "error", message: "Missing BibTeX entries: k." })
    expect(issues[1]).toMatchObject({
      file: "main.bbl",
      jumpFile: "refs.bib",
      detail: "The generated bibliography is empty or incomplete because BibTeX could not resolve 1 citation key.",
    })
  })

  it.each([
    [
      "a .bbl error about the bibliography",
      issue({ file: "main.bbl", message: "Empty `thebibliography'" }),
      "references.bib",
      1,
    ],
    [
      "a .aux error about something else",
      issue({ file: "main.aux", line: 7, message: "Runaway argument?" }),
      "main.tex",
      1,
    ],
    ["an error without a file", issue({ line: 12 }), "main.tex", 12],
    ["a source file", issue({ file: "sec/intro.tex", line: 3 }), "sec/intro.tex", 3],
  ])("jumps from %s", (_, item, file, line) => expect(issueJumpTarget(item, "main.tex")).toEqual({ file, line }))

  it("keeps at most the limit of distinct issues but still counts repeats of kept ones", () => {
    const distinct = Array.from({ length: COMPILE_ISSUES_MAX + 5 }, (_, i) => `error: main.tex:${i + 1}: e`)
    const issues = parseCompileLog([...distinct, "error: main.tex:1: e"].join("\n"))
    expect(issues).toHaveLength(COMPILE_ISSUES_MAX)
    expect(issues[0].count).toBe(2)
  })
})
