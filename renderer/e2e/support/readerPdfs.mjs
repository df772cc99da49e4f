// PDFs as real documents set them, made by the tests: a two-column page compiled by pdflatex, a password-protected
// one encrypted by dvipdfmx, letter-spaced Chinese compiled by xelatex, and text through a predefined character map in a font that is not embedded, as
// older Chinese and Japanese PDFs do (horizontal, or vertical in columns read right to left).
import { execFileSync } from "node:child_process"
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs"
import { tmpdir } from "node:os"
import { join } from "node:path"
import { fileURLToPath } from "node:url"

const SPACED_TEX = fileURLToPath(new URL("../../reader/fixtures/cjk/spaced.tex", import.meta.url))

function compiled(engine, name, source) {
  const dir = mkdtempSync(join(tmpdir(), "fenk-pdf-"))
  try {
    writeFileSync(join(dir, `${name}.tex`), source)
    const run = (program, ...args) => execFileSync(program, args, { cwd: dir, stdio: "ignore" })
    run(engine, "-interaction=nonstopmode", "-halt-on-error", `${name}.tex`)
    if (engine === "latex") run("dvipdfmx", "-q", `${name}.dvi`)
    return readFileSync(join(dir, `${name}.pdf`))
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
}

/// A one-page PDF that opens only with the user password "quokka" (128-bit encryption).
export const passwordProtectedPdf = () =>
  compiled(
    "latex",
    "locked",
    String.raw`\special{pdf:encrypt userpw (quokka) ownerpw (owner) length 128 perm 2052}
\documentclass{article}
\begin{document}
Quokkas behind a password.
\end{document}
`,
  )

let spaced = null

/// Four lines with "矩阵", three of them letter-spaced (reader/fixtures/cjk/spaced.tex). Compiled once.
export function letterSpacedChinesePdf() {
  spaced ??= compiled("xelatex", "spaced", readFileSync(SPACED_TEX, "utf8"))
  return spaced
}

/// An A5 page in two columns, quokkas on the left and wallabies on the right, with a 10-point gutter at x 204.5
/// to 214.7 points.
export const twoColumnPdf = () =>
  compiled(
    "pdflatex",
    "columns",
    String.raw`\documentclass[twocolumn]{article}
\usepackage[a5paper,margin=1.5cm]{geometry}
\pagestyle{empty}
\begin{document}
Quokkas live on Rottnest Island and smile at visitors. They are small marsupials of the macropod family and
rest in the shade by day. Quokkas feed at night on grasses and leaves.
\newpage
Wallabies graze the open plains in the early morning. Wallabies shelter in scrub through the heat of the day and
return to the grass at dusk.
\end{document}
`,
  )

/// A page where a compound breaks at its own hyphen at a line end ("long-" / "term") and a word at a hyphen TeX
/// put in ("interna-" / "tional").
export const lineEndHyphensPdf = () =>
  compiled(
    "pdflatex",
    "hyphens",
    String.raw`\documentclass{article}
\pagestyle{empty}
\begin{document}
Quokkas keep a long-\linebreak term watch over their burrows, and the count of them is interna-\linebreak tional.
\end{document}
`,
  )

/// A three-page US Letter paper in two columns, as conference papers set it, with "Preprint. Under review." stamped
/// at the foot of every page before its text (as eso-pic puts it), so that the stamp comes first in each page's text.
export const twoColumnPaperPdf = () =>
  compiled(
    "pdflatex",
    "paper",
    String.raw`\documentclass[twocolumn,10pt]{article}
\usepackage[letterpaper,margin=0.75in]{geometry}
\usepackage{lipsum,eso-pic}
\AddToShipoutPictureBG{\AtPageLowerLeft{\hspace*{0.75in}\raisebox{0.35in}{\small Preprint. Under review.}}}
\pagestyle{empty}
\begin{document}
\lipsum[1-24]
\end{document}
`,
  )

const THESIS_SENTENCES = [
  "本文研究短尾矮袋鼠在罗特尼斯岛上的种群变化。",
  "我们在三个夏季的清晨和黄昏分别统计了个体数量。",
  "调查遵循国际标准，每条样线由两名观察者独立记录。",
  "结果表明，降雨量与幼崽存活率之间存在显著的正相关关系。",
  "游客数量的增加并未明显改变矮袋鼠的活动范围。",
  "在夜间，矮袋鼠主要以草叶和灌木的嫩枝为食。",
]

/// A page of a Chinese thesis set solid in one column, paragraphs indented by two characters, as theses set it
/// (xelatex; needs fonts-wqy-microhei).
export const chineseThesisPdf = () =>
  compiled(
    "xelatex",
    "thesis",
    String.raw`\documentclass[12pt]{article}
\usepackage[a4paper,margin=2.5cm]{geometry}
\usepackage{fontspec}
\setmainfont{WenQuanYi Micro Hei}
\XeTeXlinebreaklocale "zh"
\XeTeXlinebreakskip = 0pt plus 1pt
\parindent=2em
\linespread{1.5}
\pagestyle{empty}
\begin{document}
` +
      Array.from({ length: 8 }, (_, i) =>
        THESIS_SENTENCES.slice(i % 3)
          .concat(THESIS_SENTENCES)
          .join(""),
      ).join("\n\n") +
      "\n\\end{document}\n",
  )

function pdfOf(objects) {
  let pdf = "%PDF-1.4\n"
  const offsets = objects.map((body, i) => {
    const offset = pdf.length
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`
    return offset
  })
  const xref = pdf.length
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`
  pdf += offsets.map((offset) => `${String(offset).padStart(10, "0")} 00000 n \n`).join("")
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`
  return Buffer.from(pdf, "latin1")
}

const ucs2 = (text) => [...text].map((c) => c.codePointAt(0).toString(16).padStart(4, "0")).join("")

// One page of runs {x, y, text} at 20 points in a Type0 font named `font` through the character map `encoding`.
function cmapPdf({ width, height, font, encoding, ordering, runs }) {
  const content = runs.map(({ x, y, text }) => `BT /F1 20 Tf 1 0 0 1 ${x} ${y} Tm <${ucs2(text)}> Tj ET`).join("\n")
  return pdfOf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] /Contents 4 0 R` +
      " /Resources << /Font << /F1 5 0 R >> >> >>",
    `<< /Length ${Buffer.byteLength(content, "latin1")} >>\nstream\n${content}\nendstream`,
    `<< /Type /Font /Subtype /Type0 /BaseFont /${font} /Encoding /${encoding} /DescendantFonts [6 0 R] >>`,
    `<< /Type /Font /Subtype /CIDFontType0 /BaseFont /${font} /FontDescriptor 7 0 R` +
      ` /CIDSystemInfo << /Registry (Adobe) /Ordering (${ordering}) /Supplement 2 >> >>`,
    `<< /Type /FontDescriptor /FontName /${font} /Flags 6 /FontBBox [0 -200 1000 900] /ItalicAngle 0` +
      " /Ascent 880 /Descent -120 /CapHeight 880 /StemV 80 >>",
  ])
}

/// A one-line Chinese page whose text pdf.js can read only with its character maps.
export const predefinedCMapPdf = (text) =>
  cmapPdf({
    width: 320,
    height: 100,
    font: "STSong-Light",
    encoding: "UniGB-UCS2-H",
    ordering: "GB1",
    runs: [{ x: 20, y: 40, text }],
  })

/// A 200 × 300 point page of vertical Japanese in three columns from x = 160 leftwards, each hanging from y = 280:
/// "歩行者" stands in the first column and runs from the second into the third.
export const VERTICAL_COLUMNS = ["歩行者は、右側を", "通行する。歩行", "者の安全。"]
export const verticalJapanesePdf = () =>
  cmapPdf({
    width: 200,
    height: 300,
    font: "HeiseiMin-W3",
    encoding: "UniJIS-UCS2-V",
    ordering: "Japan1",
    runs: VERTICAL_COLUMNS.map((text, i) => ({ x: 160 - 30 * i, y: 280, text })),
  })

/// The same columns as some word processors write vertical text: in a horizontal font, every character placed on
/// its own below the one before, so that pdf.js reads each as a line of its own.
export const spacedVerticalJapanesePdf = () =>
  cmapPdf({
    width: 200,
    height: 300,
    font: "HeiseiMin-W3",
    encoding: "UniJIS-UCS2-H",
    ordering: "Japan1",
    runs: VERTICAL_COLUMNS.flatMap((column, i) =>
      [...column].map((text, k) => ({ x: 160 - 30 * i, y: 280 - 22 * k, text })),
    ),
  })
