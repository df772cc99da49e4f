#pragma once
// LaTeX as reference files write it, to and from plain UTF-8: accents and escapes decoded on import
// ({\"u} → ü, \& → &, {{Title}} → Title), the BibTeX specials escaped on export.
#include <optional>
#include <string>
#include <string_view>

namespace fenk::engine {

// Braces dropped, accents and special characters decoded, unknown commands reduced to their argument,
// runs of white space made one blank, trimmed.
std::string decode_latex(std::string_view);

// For fields read verbatim (url, doi): braces dropped, "\_" and the other escaped specials and the
// \text… names of "~", "^" and "\" decoded; a bare "~" stays a tilde and nothing else changes.
std::string decode_verbatim(std::string_view);

// Text as catalogues and RIS exporters write titles: HTML tags dropped ("<i>Drosophila</i>" → "Drosophila",
// "<sup>6</sup>" → "⁶"), entities decoded, BibTeX's case-protecting braces left by a converter dropped ("{Meta}"),
// runs of white space made one blank, trimmed.
std::string markup_text(std::string_view);

// The character an XML or HTML reference names by its code, given what stands between "&" and ";" ("#233",
// "#xE9"); none for another entity or a code no character has.
std::optional<char32_t> character_reference(std::string_view entity);

// A letter followed by a combining accent made the one accented letter (e + U+0301 → é), as a BibTeX entry's
// decoded accent is: pdflatex's fonts give accents back as marks after their letters. Other text stays as it is.
std::string compose_accents(std::string_view);

// Escapes & % $ # _ { } ~ ^ \ so that `decode_latex` gives the text back.
std::string escape_bibtex(std::string_view);

// Appends `text` with each run of ASCII white space made one space, none at the start of `out`.
void append_collapsed(std::string& out, std::string_view text);

}
