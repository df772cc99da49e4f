#include "references/latex_text.h"
#include "base/text.h"
#include <optional>
#include <algorithm>
#include <array>
#include <cstdint>

namespace fenk::engine {

namespace {

// `composed` holds one character for each letter of `bases`, in the same order.
struct AccentRow {
    char accent;
    char32_t combining_mark;
    std::string_view bases;
    std::u32string_view composed;
};

constexpr AccentRow accent_rows[] = {
    { '`', 0x0300, "aeiouAEIOU", U"àèìòùÀÈÌÒÙ" },
    { '\'', 0x0301, "aeiouyAEIOUYcCnNsSzZrRlL", U"áéíóúýÁÉÍÓÚÝćĆńŃśŚźŹŕŔĺĹ" },
    { '^', 0x0302, "aeiouAEIOUcghjswy", U"âêîôûÂÊÎÔÛĉĝĥĵŝŵŷ" },
    { '~', 0x0303, "anoANOiu", U"ãñõÃÑÕĩũ" },
    { '"', 0x0308, "aeiouyAEIOUY", U"äëïöüÿÄËÏÖÜŸ" },
    { '=', 0x0304, "aeiouAEIOU", U"āēīōūĀĒĪŌŪ" },
    { '.', 0x0307, "zZeEgGIcC", U"żŻėĖġĠİċĊ" },
    { 'u', 0x0306, "agAGuU", U"ăğĂĞŭŬ" },
    { 'v', 0x030C, "cszrendtCSZRENDT", U"čšžřěňďťČŠŽŘĚŇĎŤ" },
    { 'H', 0x030B, "ouOU", U"őűŐŰ" },
    { 'c', 0x0327, "cstCST", U"çşţÇŞŢ" },
    { 'k', 0x0328, "aeiuAEIU", U"ąęįųĄĘĮŲ" },
    { 'r', 0x030A, "auAU", U"åůÅŮ" },
    { 'd', 0x0323, "", U"" },
    { 'b', 0x0331, "", U"" },
};

AccentRow const* accent_row(char accent)
{
    for (auto const& row : accent_rows)
        if (row.accent == accent)
            return &row;
    return nullptr;
}

void append_accented(std::string& out, AccentRow const& row, char base)
{
    if (auto const at = row.bases.find(base); at != std::string_view::npos) {
        append_utf8(out, row.composed[at]);
        return;
    }
    if (base)
        out += base;
    append_utf8(out, row.combining_mark);
}

AccentRow const* mark_row(char32_t mark)
{
    for (auto const& row : accent_rows)
        if (row.combining_mark == mark)
            return &row;
    return nullptr;
}

struct Symbol {
    std::string_view name;
    std::string_view text;
};

constexpr Symbol symbols[] = {
    { "ss", "ß" },
    { "o", "ø" },
    { "O", "Ø" },
    { "ae", "æ" },
    { "AE", "Æ" },
    { "oe", "œ" },
    { "OE", "Œ" },
    { "aa", "å" },
    { "AA", "Å" },
    { "l", "ł" },
    { "L", "Ł" },
    { "i", "ı" },
    { "j", "ȷ" },
    { "textendash", "–" },
    { "textemdash", "—" },
    { "textasciitilde", "~" },
    { "textasciicircum", "^" },
    { "textbackslash", "\\" },
    { "textquoteright", "’" },
    { "textquoteleft", "‘" },
    { "textquotedblleft", "“" },
    { "textquotedblright", "”" },
    { "textbar", "|" },
    { "textless", "<" },
    { "textgreater", ">" },
    { "textunderscore", "_" },
    { "S", "§" },
    { "P", "¶" },
    { "copyright", "©" },
    { "textregistered", "®" },
    { "texttrademark", "™" },
    { "ldots", "…" },
    { "dots", "…" },
    { "textellipsis", "…" },
    { "euro", "€" },
    { "pounds", "£" },
    { "dag", "†" },
    { "ddag", "‡" },
    { "slash", "/" },
    { "textslash", "/" },
    { "dash", "–" },
    { "ndash", "–" },
    { "Dash", "—" },
    { "mdash", "—" },
    { "emdash", "—" },
    { "endash", "–" },
    { "hyphen", "-" },
    { "textbraceleft", "{" },
    { "textbraceright", "}" },
    { "mid", "|" },
    { "in", "∈" },
    { "ell", "ℓ" },
    { "approx", "≈" },
    { "neq", "≠" },
    { "sim", "∼" },
    { "alpha", "α" },
    { "beta", "β" },
    { "gamma", "γ" },
    { "delta", "δ" },
    { "epsilon", "ε" },
    { "theta", "θ" },
    { "kappa", "κ" },
    { "lambda", "λ" },
    { "mu", "μ" },
    { "pi", "π" },
    { "rho", "ρ" },
    { "sigma", "σ" },
    { "tau", "τ" },
    { "phi", "φ" },
    { "chi", "χ" },
    { "psi", "ψ" },
    { "omega", "ω" },
    { "Delta", "Δ" },
    { "Gamma", "Γ" },
    { "Sigma", "Σ" },
    { "Omega", "Ω" },
    { "times", "×" },
    { "pm", "±" },
    { "leq", "≤" },
    { "geq", "≥" },
    { "infty", "∞" },
    { "rightarrow", "→" },
    { "to", "→" },
    { "cdot", "·" },
    { "quad", " " },
    { "qquad", " " },
    { "enskip", " " },
    { "enspace", " " },
    { "thinspace", "" },
    { "negthinspace", "" },
};

// Names written differently from their command; every other command that is not markup keeps its name as text.
constexpr Symbol spellings[] = {
    { "LaTeXe", "LaTeX2e" },
    { "AllTeX", "(La)TeX" },
    { "PDFTeX", "pdfTeX" },
    { "pdflatex", "pdfLaTeX" },
    { "MF", "Metafont" },
    { "mf", "Metafont" },
    { "MetaFont", "Metafont" },
    { "MP", "MetaPost" },
    { "mp", "MetaPost" },
    { "eTeX", "e-TeX" },
    { "AmS", "AMS" },
    { "AmSTeX", "AMS-TeX" },
    { "AMSTeX", "AMS-TeX" },
    { "AmSLaTeX", "AMS-LaTeX" },
    { "AMSLaTeX", "AMS-LaTeX" },
    { "LAMSTeX", "LAMS-TeX" },
    { "TUB", "TUGboat" },
    { "tubissue", "TUGboat" }, // TUGboat's "\tubissue 11(4)": that issue of the journal.
    { "TeXLive", "TeX Live" },
    { "KOMAScript", "KOMA-Script" },
    { "TeXXeT", "TeX--XeT" },
    { "Cplusplus", "C++" },
};

// Markup: the command gives no text of its own; what follows it (its argument) is read as usual.
constexpr std::string_view markup[] = { "emph", "textbf", "textit", "textsl", "textsc", "texttt", "textrm", "textsf",
    "textup", "textmd", "textnormal", "em", "bf", "it", "sl", "sc", "tt", "rm", "sf", "up", "md", "bfseries",
    "itshape", "slshape", "scshape", "upshape", "mdseries", "ttfamily", "rmfamily", "sffamily", "normalfont",
    "boldmath", "unboldmath", "mathrm", "mathit", "mathbf", "mathsf", "mathtt", "mathcal", "mathbb", "mathfrak",
    "mathscr", "mathnormal", "boldsymbol", "bm", "operatorname", "text", "mbox", "hbox", "vbox", "fbox", "makebox",
    "framebox", "url", "nolinkurl", "path", "ensuremath", "protect", "relax", "acro", "pkg", "pgm", "file",
    "booktitle", "ssf", "smc", "slnine", "textsuperscript", "textsubscript", "underline", "uline", "enquote",
    "mkbibquote", "mkbibemph", "mkbibitalic", "mkbibbold", "tiny", "scriptsize", "footnotesize", "small",
    "normalsize", "large", "Large", "LARGE", "huge", "Huge", "displaystyle", "textstyle", "scriptstyle", "left",
    "right", "big", "Big", "bigg", "Bigg", "bigl", "bigr", "Bigl", "Bigr", "strut", "null", "allowbreak", "linebreak",
    "nolinebreak", "newline", "break", "nobreak", "hfill", "hfil", "vfill", "par", "noindent", "ignorespaces", "unskip",
    "nocorr", "frac", "dfrac", "tfrac", "overline", "widehat", "hat", "bar", "tilde", "vec", "footnote", "smash",
    "nobreakdash", "xspace" };

// Commands dropped with their braced arguments (how many), or with the dimension or number they take.
struct Dropped {
    std::string_view name;
    int arguments; // -1: a dimension (with "plus"/"minus" stretch for glue); -2: a number.
};

constexpr Dropped dropped[] = { { "hspace", 1 }, { "vspace", 1 }, { "phantom", 1 }, { "hphantom", 1 },
    { "vphantom", 1 }, { "noopsort", 1 }, { "label", 1 }, { "index", 1 }, { "selectlanguage", 1 },
    { "foreignlanguage", 1 }, { "rule", 2 }, { "nocite", 1 }, { "cite", 1 }, { "ref", 1 }, { "pageref", 1 },
    { "eqref", 1 }, { "setlength", 2 }, { "addtolength", 2 }, { "hyphenation", 1 }, { "textcolor", 1 }, { "color", 1 }, { "kern", -1 }, { "mkern", -1 }, { "hskip", -1 },
    { "vskip", -1 }, { "mskip", -1 }, { "hglue", -1 }, { "vglue", -1 }, { "lower", -1 }, { "raise", -1 },
    { "moveleft", -1 }, { "moveright", -1 }, { "penalty", -2 } };

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The letter an accent applies to, from "{u}", "{\i}", "u" or " u"; `at` moves past it.
char accent_base(std::string_view in, std::size_t& at)
{
    while (at < in.size() && is_space(in[at]))
        ++at;
    if (at >= in.size())
        return 0;
    if (in[at] != '{') {
        if (in[at] == '\\' && at + 1 < in.size() && (in[at + 1] == 'i' || in[at + 1] == 'j')) {
            at += 2;
            return in[at - 1];
        }
        return in[at++];
    }
    auto const close = in.find('}', at);
    auto const inner = in.substr(at + 1, (close == std::string_view::npos ? in.size() : close) - at - 1);
    at = close == std::string_view::npos ? in.size() : close + 1;
    if (inner.starts_with("\\i") || inner.starts_with("\\j"))
        return inner[1];
    for (char c : inner)
        if (!is_space(c))
            return c;
    return 0;
}

std::size_t skip_blanks(std::string_view in, std::size_t at)
{
    while (at < in.size() && is_space(in[at]))
        ++at;
    return at;
}

// Past a braced group at `at` (after blanks), or `at` itself when none starts there.
std::size_t skip_group(std::string_view in, std::size_t at)
{
    auto const open = skip_blanks(in, at);
    if (open >= in.size() || in[open] != '{')
        return at;
    int depth = 0;
    for (auto end = open; end < in.size(); ++end) {
        if (in[end] == '{')
            ++depth;
        else if (in[end] == '}' && --depth == 0)
            return end + 1;
    }
    return in.size();
}

// Past a TeX dimension ("-.02em", "1.5 true pt", "\fontdimen2\font") or, for `glue`, with its "plus" and "minus"
// parts; `at` itself when none starts there.
std::size_t skip_dimension(std::string_view in, std::size_t at, bool glue)
{
    auto end = skip_blanks(in, at);
    if (end < in.size() && in[end] == '=')
        end = skip_blanks(in, end + 1);
    while (end < in.size() && (in[end] == '-' || in[end] == '+' || is_space(in[end])))
        ++end;
    auto const digits = end;
    while (end < in.size() && ((in[end] >= '0' && in[end] <= '9') || in[end] == '.' || in[end] == ','))
        ++end;
    if (end == digits) { // A register or a parameter: one control word.
        if (end >= in.size() || in[end] != '\\')
            return at;
        ++end;
        while (end < in.size() && is_letter(in[end]))
            ++end;
        return end;
    }
    end = skip_blanks(in, end);
    if (in.substr(end).starts_with("true"))
        end = skip_blanks(in, end + 4);
    static constexpr std::string_view units[]
        = { "em", "ex", "pt", "pc", "in", "cm", "mm", "bp", "dd", "cc", "sp", "mu", "px" };
    if (in.substr(end).starts_with("fil")) {
        end += 3;
        while (end < in.size() && in[end] == 'l')
            ++end;
    } else if (std::ranges::any_of(units, [&](std::string_view unit) { return in.substr(end).starts_with(unit); })) {
        end += 2;
    } else if (end < in.size() && in[end] == '\\') {
        ++end;
        while (end < in.size() && is_letter(in[end]))
            ++end;
    }
    if (end < in.size() && is_space(in[end])) // TeX takes one blank after a unit as part of it.
        ++end;
    if (glue) {
        auto const next = skip_blanks(in, end);
        for (std::string_view part : { "plus", "minus" })
            if (in.substr(next).starts_with(part))
                return skip_dimension(in, next + part.size(), true);
    }
    return end;
}

std::size_t skip_number(std::string_view in, std::size_t at)
{
    auto end = skip_blanks(in, at);
    while (end < in.size() && (in[end] == '-' || in[end] == '+'))
        ++end;
    auto const digits = end;
    while (end < in.size() && in[end] >= '0' && in[end] <= '9')
        ++end;
    return end == digits ? at : end;
}

// Characters that have a superscript or subscript form, and those forms.
constexpr std::u32string_view scripted = U"0123456789+-=()niaeoxhklmpstjruv";
constexpr std::u32string_view superscripts = U"⁰¹²³⁴⁵⁶⁷⁸⁹⁺⁻⁼⁽⁾ⁿⁱ";
constexpr std::u32string_view subscripts = U"₀₁₂₃₄₅₆₇₈₉₊₋₌₍₎ₙᵢₐₑₒₓₕₖₗₘₚₛₜⱼᵣᵤᵥ";

// `text` raised or lowered ("2" → "²", "1" → "₁"), or nothing when one of its characters has no such form.
std::optional<std::string> scripted_text(std::string_view text, bool raised)
{
    auto const forms = raised ? superscripts : subscripts;
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        auto const c = next_code_point(text, at);
        auto const index = scripted.find(c);
        if (index == std::u32string_view::npos || index >= forms.size())
            return std::nullopt;
        append_utf8(out, forms[index]);
    }
    return out.empty() ? std::nullopt : std::optional(std::move(out));
}

// "1st", "2nd", "3rd", "4th", "11th", "21st".
std::string ordinal(std::string_view number)
{
    auto const digits = std::string(trim_white_space(number));
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return digits;
    auto const tens = digits.size() > 1 ? digits[digits.size() - 2] : '0';
    auto const last = digits.back();
    if (tens == '1' || last < '1' || last > '3')
        return digits + "th";
    return digits + (last == '1' ? "st" : last == '2' ? "nd" : "rd");
}

// The end of the group `at` lies in: its closing brace, or the end of the text.
std::size_t group_end(std::string_view in, std::size_t at)
{
    int depth = 0;
    for (; at < in.size(); ++at) {
        if (in[at] == '{')
            ++depth;
        else if (in[at] == '}' && --depth < 0)
            return at;
    }
    return in.size();
}

// The argument after `at`: a braced group's inside, or the next character; `at` moves past it.
std::string_view argument(std::string_view in, std::size_t& at)
{
    auto const start = skip_blanks(in, at);
    if (start >= in.size()) {
        at = start;
        return {};
    }
    if (in[start] == '{') {
        at = skip_group(in, start);
        auto const closed = at > start + 1 && in[at - 1] == '}';
        return in.substr(start + 1, at - start - (closed ? 2 : 1));
    }
    at = start + 1;
    while (at < in.size() && (static_cast<unsigned char>(in[at]) & 0xC0) == 0x80)
        ++at;
    return in.substr(start, at - start);
}

// One command at in[at] == '\\'; returns the position after it.
std::size_t decode_command(std::string_view in, std::size_t at, std::string& out)
{
    if (at + 1 >= in.size())
        return at + 1;
    char const next = in[at + 1];
    if (!is_letter(next)) {
        std::size_t after = at + 2;
        if (auto const* row = accent_row(next);
            row && std::string_view("`'^~\"=.").find(next) != std::string_view::npos) {
            append_accented(out, *row, accent_base(in, after));
            return after;
        }
        switch (next) {
        case '&':
        case '%':
        case '$':
        case '#':
        case '_':
        case '{':
        case '}':
            out += next;
            break;
        case '-': // Hyphenation hint, italic correction, thin spaces.
        case '/':
        case ',':
        case '!':
            break;
        default: // "\\", "\ ", "\;" and the other spaces.
            out += ' ';
        }
        return after;
    }
    std::size_t end = at + 1;
    while (end < in.size() && is_letter(in[end]))
        ++end;
    auto const name = in.substr(at + 1, end - at - 1);
    if (name.size() == 1) {
        if (auto const* row = accent_row(name[0]);
            row && std::string_view("uvHckrdb").find(name[0]) != std::string_view::npos) {
            // "\c c", "\v{s}": but "\o", "\l" and friends are symbols, handled below.
            std::size_t after = end;
            char const base = accent_base(in, after);
            if (is_letter(base)) {
                append_accented(out, *row, base);
                return after;
            }
        }
    }
    // A control word swallows the blanks after it, and an empty group "{}" ends it.
    auto const after = skip_blanks(in, end);
    auto const past_empty_group = [&](std::size_t from) { return in.substr(from).starts_with("{}") ? from + 2 : from; };
    for (auto const& symbol : symbols)
        if (symbol.name == name) {
            out += symbol.text;
            return past_empty_group(after);
        }
    if (std::ranges::find(markup, name) != std::end(markup))
        return after;
    for (auto const& command : dropped) {
        if (command.name != name)
            continue;
        if (command.arguments == -2)
            return skip_number(in, end);
        if (command.arguments == -1)
            return skip_dimension(in, end, name.ends_with("skip") || name.ends_with("glue"));
        auto position = after < in.size() && in[after] == '*' ? after + 1 : after;
        if (auto const option = skip_blanks(in, position); option < in.size() && in[option] == '[') {
            auto const close = in.find(']', option);
            position = close == std::string_view::npos ? in.size() : close + 1;
        }
        for (int argument = 0; argument < command.arguments; ++argument)
            position = skip_group(in, position);
        return position;
    }
    if (name == "cs" || name == "macro") { // A control sequence's name, shown with its backslash.
        out += '\\';
        return after;
    }
    if (name == "nth") { // \nth{4}: "4th".
        auto position = end;
        out += ordinal(decode_latex(argument(in, position)));
        return position;
    }
    if (name == "slc" || name == "lowercase" || name == "MakeLowercase" || name == "uppercase"
        || name == "MakeUppercase") {
        // Small lower case (TUGboat's \slc) runs to the end of its group; the others take an argument.
        auto position = end;
        auto const text = name == "slc" ? in.substr(end, group_end(in, end) - end) : argument(in, position);
        if (name == "slc")
            position = group_end(in, end);
        auto decoded = decode_latex(text);
        bool const upper = name.ends_with("ppercase");
        for (auto& c : decoded)
            c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
        out += decoded;
        return position;
    }
    // Any other command is a name the reader should see (\LuaTeX, \BibTeX, \acro-less logos): keep it as text. As in
    // TeX, the blanks after it only end its name ("\TeX nische" is "TeXnische"); a braced argument stays apart.
    auto const spelled = std::ranges::find(spellings, name, &Symbol::name);
    out += spelled != std::end(spellings) ? spelled->text : name;
    if (in.substr(after).starts_with("{}"))
        return after + 2;
    // A number after it is its argument, not part of a word ("\tubissue 11(4)").
    if (after < in.size() && (in[after] == '{' || (after > end && in[after] >= '0' && in[after] <= '9')))
        out += ' ';
    return after;
}

}

void append_collapsed(std::string& out, std::string_view text)
{
    bool blank = false;
    for (char c : text) {
        if (is_space(c)) {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
}

std::string decode_latex(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    std::size_t at = 0;
    while (at < in.size()) {
        char const c = in[at];
        auto const rest = in.substr(at);
        if (c == '{' || c == '}' || c == '$') {
            ++at;
        } else if (c == '~') {
            out += ' ';
            ++at;
        } else if (rest.starts_with("---")) {
            out += "—";
            at += 3;
        } else if (rest.starts_with("--")) {
            out += "–";
            at += 2;
        } else if (rest.starts_with("``")) {
            out += "“";
            at += 2;
        } else if (rest.starts_with("''")) {
            out += "”";
            at += 2;
        } else if (c == '\\') {
            at = decode_command(in, at, out);
        } else if ((c == '^' || c == '_') && at + 1 < in.size() && !is_space(in[at + 1])) {
            // Math's raised and lowered text: "n^2" → "n²", "\ell_1" → "ℓ₁"; kept as written where no form exists.
            // Nested ones are read once more only a few levels down, so no input runs the stack out.
            auto position = at + 1;
            auto const inner = argument(in, position);
            thread_local int depth = 0;
            ++depth;
            auto const decoded = depth < 8 ? decode_latex(inner) : std::string(inner);
            --depth;
            if (auto const scripted = scripted_text(decoded, c == '^'))
                out += *scripted;
            else if (c == '_' && !decoded.empty() && !out.empty() && !is_space(out.back()))
                out += decoded; // An index without a lowered form reads best set next to its base: "Re_θ" → "Reθ".
            else
                out += c + decoded;
            at = position;
        } else {
            out += c;
            ++at;
        }
    }
    std::string collapsed;
    collapsed.reserve(out.size());
    append_collapsed(collapsed, out);
    return collapsed;
}

std::optional<char32_t> character_reference(std::string_view entity)
{
    if (entity.size() < 2 || entity[0] != '#')
        return std::nullopt;
    bool const hex = entity[1] == 'x' || entity[1] == 'X';
    char32_t code = 0;
    for (char digit : entity.substr(hex ? 2 : 1))
        code = code * (hex ? 16 : 10)
            + static_cast<char32_t>(std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0'
                                                                                     : (std::tolower(digit) - 'a' + 10));
    return code > 0 && code < 0x110000 ? std::optional(code) : std::nullopt;
}

std::string markup_text(std::string_view in)
{
    std::string out;
    std::size_t at = 0;
    while (at < in.size()) {
        char const c = in[at];
        if (c == '{' || c == '}') {
            ++at;
        } else if (c == '<' && at + 1 < in.size() && (is_letter(in[at + 1]) || in[at + 1] == '/')) {
            auto const close = in.find('>', at);
            if (close == std::string_view::npos) {
                out += c;
                ++at;
                continue;
            }
            auto tag = std::string(in.substr(at + 1, close - at - 1));
            for (auto& letter : tag)
                letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
            at = close + 1;
            if (tag == "sup" || tag == "sub") {
                auto const end = in.find("</", at);
                auto const inner = markup_text(in.substr(at, end == std::string_view::npos ? in.size() - at : end - at));
                if (auto const scripted = scripted_text(inner, tag == "sup")) {
                    out += *scripted;
                    at = end == std::string_view::npos ? in.size() : end;
                }
            } else if (tag == "br" || tag == "br/" || tag == "p" || tag == "/p") {
                out += ' ';
            }
        } else if (c == '&') {
            auto const end = in.find(';', at);
            auto const entity = end == std::string_view::npos || end - at > 10 ? std::string_view() : in.substr(at + 1, end - at - 1);
            static constexpr std::pair<std::string_view, std::string_view> named[] = { { "amp", "&" }, { "lt", "<" },
                { "gt", ">" }, { "quot", "\"" }, { "apos", "'" }, { "nbsp", " " }, { "ndash", "–" }, { "mdash", "—" } };
            if (auto const found = std::ranges::find(named, entity, &std::pair<std::string_view, std::string_view>::first);
                !entity.empty() && found != std::end(named)) {
                out += found->second;
                at = end + 1;
            } else if (entity.size() > 1 && entity[0] == '#') {
                if (auto const code = character_reference(entity))
                    append_utf8(out, *code);
                at = end + 1;
            } else {
                out += c;
                ++at;
            }
        } else {
            out += c;
            ++at;
        }
    }
    std::string collapsed;
    append_collapsed(collapsed, out);
    return collapsed;
}

std::string decode_verbatim(std::string_view in)
{
    std::string out;
    std::size_t at = 0;
    while (at < in.size()) {
        char const c = in[at];
        if (c == '{' || c == '}') {
            ++at;
            continue;
        }
        if (c == '\\' && at + 1 < in.size()) {
            if (std::string_view("&%$#_{}~^").find(in[at + 1]) != std::string_view::npos) {
                out += in[at + 1];
                at += 2;
                continue;
            }
            bool named = false;
            for (auto [name, text] :
                { std::pair { "\\textasciitilde", "~" }, { "\\textasciicircum", "^" }, { "\\textbackslash", "\\" } }) {
                if (in.substr(at).starts_with(name)) {
                    out += text;
                    at += std::string_view(name).size();
                    if (in.substr(at).starts_with("{}"))
                        at += 2;
                    named = true;
                    break;
                }
            }
            if (named)
                continue;
        }
        out += c;
        ++at;
    }
    auto const first = out.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return out.substr(first, out.find_last_not_of(" \t\r\n") - first + 1);
}

std::string escape_bibtex(std::string_view text)
{
    // BibTeX counts every brace, escaped or not: "\{" alone would leave the value open.
    int depth = 0;
    bool balanced = true;
    for (char c : text) {
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        balanced = balanced && depth >= 0;
    }
    balanced = balanced && depth == 0;
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t at = 0; at < text.size(); ++at) {
        char const c = text[at];
        switch (c) {
        case '&':
        case '%':
        case '$':
        case '#':
        case '_':
            out += '\\';
            out += c;
            break;
        case '{':
        case '}':
            if (balanced)
                out += std::string("\\") + c;
            else
                out += c == '{' ? "\\textbraceleft{}" : "\\textbraceright{}";
            break;
        case '~':
            out += "\\textasciitilde{}";
            break;
        case '^':
            out += "\\textasciicircum{}";
            break;
        case '\\':
            out += "\\textbackslash{}";
            break;
        case '-':
        case '`':
        case '\'':
            out += c;
            // Doubled, these are ligatures ("--" reads as a dash): an empty group keeps them apart.
            if (at + 1 < text.size() && text[at + 1] == c)
                out += "{}";
            break;
        default:
            // Control codes (a garbled font's U+0001, C1 controls) stop TeX or show as nothing: a space instead.
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == '\x7F') {
                out += ' ';
            } else if (c == '\xC2' && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80
                && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
                out += ' ';
                ++at;
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string compose_accents(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        auto const start = at;
        auto const code = next_code_point(text, at);
        if (auto const* row = mark_row(code); row && !out.empty()) {
            // TeX sets an accent over an i or a j on its dotless form.
            std::size_t letter_size = 1;
            char letter = out.back();
            if (out.ends_with("ı") || out.ends_with("ȷ")) {
                letter_size = 2;
                letter = out.ends_with("ı") ? 'i' : 'j';
            }
            if (auto const base = row->bases.find(letter); base != std::string_view::npos) {
                out.resize(out.size() - letter_size);
                append_utf8(out, row->composed[base]);
                continue;
            }
        }
        out += text.substr(start, at - start);
    }
    return out;
}

}
