// Headings' titles as the PDF's outline lists them: the arguments TeX reads, and the text hyperref makes of them.

// A title longer than this, or one whose braces never close, is no heading.
const MAX_TITLE_CHARS = 2000

/// The text of a bracketed or braced argument starting at `open` (which holds its opening character), and where it
/// ends; null when it does not close. Escaped characters and comments do not count.
export function argumentAt(text: string, open: number): { text: string; end: number } | null {
  const closing = text[open] === "[" ? "]" : "}"
  let braces = 0
  const limit = Math.min(text.length, open + MAX_TITLE_CHARS)
  for (let i = open + 1; i < limit; i++) {
    const c = text[i]
    if (c === "\\") i++
    else if (c === "%") i = text.indexOf("\n", i) < 0 ? limit : text.indexOf("\n", i)
    else if (c === "{") braces++
    else if (c === "}" && braces > 0) braces--
    else if (c === closing && braces === 0) return { text: text.slice(open + 1, i), end: i + 1 }
  }
  return null
}

/// A heading's short title (what the contents and the PDF's outline list) or else its title, from `at` on, where
/// the arguments may run over several lines.
export function headingTitle(text: string, at: number): string | null {
  const skip = (i: number) => {
    while (i < text.length && /\s/.test(text[i])) i++
    return i
  }
  let i = skip(at)
  let short: string | null = null
  if (text[i] === "[") {
    const optional = argumentAt(text, i)
    if (!optional) return null
    short = optional.text
    i = skip(optional.end)
  }
  if (text[i] !== "{") return null
  const title = argumentAt(text, i)
  if (!title) return null
  return short ?? title.text
}

// Macros whose text the PDF's outline spells out, whatever their letter case.
const SPELLED: Record<string, string> = {
  latex: "LaTeX",
  latexe: "LaTeX2e",
  tex: "TeX",
  bibtex: "BibTeX",
  komascript: "KOMA-Script",
  ldots: "…",
  dots: "…",
  textendash: "–",
  textemdash: "—",
  s: "§",
}
// Letters, Greek letters and the common symbols of formulas, as written.
const CHARACTERS: Record<string, string> = {
  ss: "ß",
  SS: "SS",
  i: "ı",
  o: "ø",
  O: "Ø",
  ae: "æ",
  AE: "Æ",
  oe: "œ",
  OE: "Œ",
  aa: "å",
  AA: "Å",
  l: "ł",
  L: "Ł",
  alpha: "α",
  beta: "β",
  gamma: "γ",
  delta: "δ",
  epsilon: "ε",
  varepsilon: "ε",
  zeta: "ζ",
  eta: "η",
  theta: "θ",
  vartheta: "ϑ",
  iota: "ι",
  kappa: "κ",
  lambda: "λ",
  mu: "μ",
  nu: "ν",
  xi: "ξ",
  pi: "π",
  varpi: "ϖ",
  rho: "ρ",
  varrho: "ϱ",
  sigma: "σ",
  varsigma: "ς",
  tau: "τ",
  upsilon: "υ",
  phi: "φ",
  varphi: "φ",
  chi: "χ",
  psi: "ψ",
  omega: "ω",
  Gamma: "Γ",
  Delta: "Δ",
  Theta: "Θ",
  Lambda: "Λ",
  Xi: "Ξ",
  Pi: "Π",
  Sigma: "Σ",
  Upsilon: "Υ",
  Phi: "Φ",
  Psi: "Ψ",
  Omega: "Ω",
  infty: "∞",
  pm: "±",
  mp: "∓",
  times: "×",
  cdot: "·",
  div: "÷",
  le: "≤",
  leq: "≤",
  ge: "≥",
  geq: "≥",
  ne: "≠",
  neq: "≠",
  approx: "≈",
  sim: "∼",
  simeq: "≃",
  equiv: "≡",
  propto: "∝",
  ll: "≪",
  gg: "≫",
  to: "→",
  rightarrow: "→",
  leftarrow: "←",
  leftrightarrow: "↔",
  Rightarrow: "⇒",
  Leftarrow: "⇐",
  Leftrightarrow: "⇔",
  mapsto: "↦",
  in: "∈",
  notin: "∉",
  ni: "∋",
  subset: "⊂",
  subseteq: "⊆",
  supset: "⊃",
  supseteq: "⊇",
  cup: "∪",
  cap: "∩",
  setminus: "∖",
  emptyset: "∅",
  varnothing: "∅",
  forall: "∀",
  exists: "∃",
  neg: "¬",
  lnot: "¬",
  land: "∧",
  wedge: "∧",
  lor: "∨",
  vee: "∨",
  oplus: "⊕",
  otimes: "⊗",
  partial: "∂",
  nabla: "∇",
  sum: "∑",
  prod: "∏",
  int: "∫",
  sqrt: "√",
  ell: "ℓ",
  hbar: "ℏ",
  aleph: "ℵ",
  circ: "∘",
  bullet: "•",
  star: "⋆",
  ast: "∗",
  cdots: "⋯",
  langle: "⟨",
  rangle: "⟩",
  lceil: "⌈",
  rceil: "⌉",
  lfloor: "⌊",
  rfloor: "⌋",
  mid: "|",
  vert: "|",
  Vert: "‖",
  prime: "′",
  degree: "°",
  textdegree: "°",
  textbackslash: "\\",
  textasciitilde: "~",
  textunderscore: "_",
  textbar: "|",
  textless: "<",
  textgreater: ">",
  textquoteright: "’",
  textquoteleft: "‘",
  copyright: "©",
  textregistered: "®",
  texttrademark: "™",
  euro: "€",
  pounds: "£",
  quad: " ",
  qquad: " ",
  enspace: " ",
  thinspace: " ",
  space: " ",
  nobreakspace: " ",
}
// Commands that only shape or place the text: they add nothing to a title.
const FORMATTING = new Set(
  (
    "protect boldmath unboldmath bfseries mdseries itshape slshape scshape upshape em normalfont rmfamily sffamily " +
    "ttfamily bf it sl sc tt rm sf tiny scriptsize footnotesize small normalsize large Large LARGE huge Huge " +
    "centering raggedright raggedleft newline linebreak nolinebreak pagebreak newpage clearpage cleardoublepage " +
    "noindent indent relax xspace hfill vfill hss nobreak allowbreak break par ignorespaces unskip selectfont " +
    "displaystyle textstyle scriptstyle scriptscriptstyle left right big Big bigg Bigg bigl bigr Bigl Bigr biggl " +
    "biggr mathstrut strut null leavevmode smallskip medskip bigskip footnotemark noexpand expandafter " +
    "unexpanded hbox vbox limits nolimits @"
  ).split(" "),
)
// Macros whose argument the outline leaves out with them: marks, notes and measures, not words of the title.
const DROPPED_WITH_ARGUMENT = new Set(
  (
    "label index footnote footnotetext cite citep citet parencite textcite autocite footcite nocite ref eqref " +
    "autoref cref Cref pageref thanks vspace hspace color fontsize phantom hphantom vphantom rule includegraphics " +
    "markboth markright glossary setlength addvspace enlargethispage"
  ).split(" "),
)
// Accents, as combining marks put on the letter that follows.
const ACCENTS: Record<string, string> = {
  "'": "\u0301",
  "`": "\u0300",
  "^": "\u0302",
  '"': "\u0308",
  "~": "\u0303",
  "=": "\u0304",
  ".": "\u0307",
  c: "\u0327",
  v: "\u030C",
  u: "\u0306",
  H: "\u030B",
  r: "\u030A",
  k: "\u0328",
}
// Control symbols that stand for a character of their own; the rest are spacing (\, \; \: and \ ) or nothing.
const ESCAPED = "&%_#${}"
const SPACING = ",;: \t\n"
// Macros the document defines within macros it defines: deeper than this, a definition is taken to loop.
const MAX_EXPANSION_DEPTH = 8

/// The zero-argument macros a document defines before a title, by name: their texts, unexpanded.
export type DocumentMacros = ReadonlyMap<string, string>
const NO_MACROS: DocumentMacros = new Map()

/// A title as a PDF's outline shows it: \texorpdfstring's second form, the document's own zero-argument macros
/// expanded, other macros reduced to the words of their argument or, without one, to their name (formatting ones
/// to nothing), Greek letters and symbols of formulas, accents, TeX's quotes and dashes as characters, comments
/// gone and blanks collapsed.
export function outlineLabel(tex: string, macros: DocumentMacros = NO_MACROS): string {
  return textOf(tex, macros, false, 0).replace(/\s+/g, " ").trim().normalize("NFC")
}

function textOf(text: string, macros: DocumentMacros, inMath: boolean, depth: number): string {
  let out = ""
  let math = inMath
  let i = 0
  const skipBlanks = () => {
    while (/\s/.test(text[i] ?? "")) i++
  }
  const braced = () => {
    const argument = text[i] === "{" ? argumentAt(text, i) : null
    if (argument) i = argument.end
    return argument?.text ?? null
  }
  const inner = (tex: string, deeper = depth) => textOf(tex, macros, math, deeper)
  /// The accent's letter: a braced argument, a letter macro (\i), or the next character.
  const accented = (mark: string) => {
    skipBlanks()
    let base = ""
    if (text[i] === "{") base = inner(braced() ?? "")
    else if (text[i] === "\\") {
      const name = /^[A-Za-z]+/.exec(text.slice(i + 1))?.[0] ?? ""
      i += 1 + name.length
      base = CHARACTERS[name] ?? name
    } else base = text[i++] ?? ""
    // An accent goes on the dotless i as on the i.
    if (base.startsWith("ı")) base = "i" + base.slice(1)
    return base === "" ? "" : base.slice(0, 1) + mark + base.slice(1)
  }
  while (i < text.length) {
    const c = text[i]
    if (c === "%") {
      const end = text.indexOf("\n", i)
      i = end < 0 ? text.length : end
    } else if (c === "\\") {
      const name = /^[A-Za-z@]+/.exec(text.slice(i + 1))?.[0]
      if (!name) {
        const next = text[i + 1] ?? ""
        i += 2
        if (ACCENTS[next] && /[{\\A-Za-z]/.test(text[i] ?? "")) out += accented(ACCENTS[next])
        else if (next === "(" || next === "[") math = true
        else if (next === ")" || next === "]") math = false
        else if (ESCAPED.includes(next) && next) out += next
        else if (SPACING.includes(next)) out += " "
        continue
      }
      i += 1 + name.length
      if (name === "texorpdfstring") {
        skipBlanks()
        braced()
        skipBlanks()
        out += inner(braced() ?? "")
        continue
      }
      if (name === "verb") {
        const delimiter = text[i] === "*" ? text[++i] : text[i]
        const close = delimiter ? text.indexOf(delimiter, i + 1) : -1
        out += close < 0 ? "" : text.slice(i + 1, close)
        i = close < 0 ? text.length : close + 1
        continue
      }
      const defined = macros.get(name)
      if (defined !== undefined) {
        if (depth < MAX_EXPANSION_DEPTH) out += inner(defined, depth + 1)
        // A space after a macro name only ends the name.
        while (text[i] === " ") i++
        continue
      }
      if (ACCENTS[name] && (text[i] === "{" || /^ +[A-Za-z]/.test(text.slice(i)))) {
        out += accented(ACCENTS[name])
        continue
      }
      // A macro's arguments follow it, optional ones first; the last braced one holds its words.
      let words: string | null = null
      for (;;) {
        let j = i
        while (text[j] === " ") j++
        if (text[j] === "[" && words === null) {
          const optional = argumentAt(text, j)
          if (!optional) break
          i = optional.end
          continue
        }
        if (text[j] !== "{") break
        i = j
        words = braced() ?? ""
      }
      if (words !== null && words.trim() !== "") {
        if (!DROPPED_WITH_ARGUMENT.has(name)) out += inner(words)
        continue
      }
      if (!FORMATTING.has(name)) out += CHARACTERS[name] ?? SPELLED[name.toLowerCase()] ?? name
      if (words === null) while (text[i] === " ") i++
    } else if (c === "$") {
      math = !math
      i++
    } else if (c === "{" || c === "}" || (math && (c === "^" || c === "_"))) {
      i++
    } else if (c === "~") {
      out += " "
      i++
    } else if (text.startsWith("---", i)) {
      out += "—"
      i += 3
    } else if (text.startsWith("--", i)) {
      out += "–"
      i += 2
    } else if (text.startsWith("``", i)) {
      out += "“"
      i += 2
    } else if (text.startsWith("''", i)) {
      out += "”"
      i += 2
    } else {
      out += c
      i++
    }
  }
  return out
}
