#include "references/latex_text.h"
#include "base/text.h"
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
    { "LaTeX", "LaTeX" },
    { "TeX", "TeX" },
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
};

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
        case '-':
        case '/': // Hyphenation hint and italic correction.
            break;
        default: // "\\", "\ ", "\," and the other spacing commands.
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
    std::size_t after = end;
    while (after < in.size() && is_space(in[after]))
        ++after;
    for (auto const& symbol : symbols) {
        if (symbol.name == name) {
            out += symbol.text;
            if (in.substr(after).starts_with("{}"))
                after += 2;
            return after;
        }
    }
    return after; // Unknown commands (\emph, \textbf, \url …) keep only their argument.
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
        case '{':
        case '}':
            out += '\\';
            out += c;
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
            out += c;
        }
    }
    return out;
}

}
