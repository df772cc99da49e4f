#pragma once
// A manuscript's "references.bib" as the engine writes it: a first comment line, the entries it generates from the
// linked references, then everything of the file that it did not generate, kept verbatim.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

inline constexpr std::string_view bibliography_header = "% Written by Fenk from this manuscript's linked references.";

// Whether the file's first line is the header this engine writes.
bool written_by_fenk(std::string_view content);

// A piece of a BibTeX file: one @-item with its text as written, or the free text between items.
struct BibChunk {
    std::string text;
    std::string key; // An entry's key; empty for @string, @preamble, @comment and free text.
    bool is_entry = false; // An entry that cites a work (not @string, @preamble or @comment).
};

// The file cut into its items and the free text between them, in order; joined again they give the file back.
// An item that never closes runs to the end of the file.
std::vector<BibChunk> split_bibliography(std::string_view content);

struct ComposedBibliography {
    std::string content;
    std::set<std::string> generated_keys; // Keys of the generated entries written.
    std::size_t entries = 0; // Entries in the file, generated and kept.
};

// `generated` holds the entries made from the linked references (key and BibTeX text, in citekey order), after the
// @preambles they need (keyed by their whole text, which begins with "@"). From the
// existing file, the entries whose key `generated_before` holds are dropped (they are made again, or their paper
// is no longer linked) along with the header line; everything else is the user's and stays, after the generated
// entries. A user's entry wins over a generated one with the same key, so no key appears twice.
ComposedBibliography compose_bibliography(std::vector<std::pair<std::string, std::string>> const& generated,
    std::string_view existing, std::set<std::string> const& generated_before);

}
