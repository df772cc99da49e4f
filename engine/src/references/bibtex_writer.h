#pragma once
// The library's references as a BibTeX file: one entry per reference, in the order given.
#include "references/parsed_reference.h"
#include <optional>
#include <string>
#include <vector>

namespace fenk::engine {

struct BibtexRecord {
    std::string citekey;
    std::string title;
    std::vector<std::string> authors;
    std::optional<int> year;
    std::optional<std::string> venue;
    std::optional<std::string> doi;
    std::optional<std::string> url;
    std::optional<std::string> abstract;
    std::string type; // The imported entry's type and fields; when set, these are what is written.
    std::vector<EntryField> fields;
    std::vector<std::string> aliases; // Keys of entries merged into this one, written as biblatex's `ids`.
    std::string paper_id; // Not written: which paper the record is of.
};

// How the keys of entries merged into a paper are written: as biblatex's `ids` of the paper's entry, which biber
// resolves; or as well as a copy of the entry under each key, which BibTeX, knowing no `ids`, finds.
enum class MergedKeys { Ids, IdsAndCopies };

// An imported entry is written back as it was read: its type and every field, under the library's key, with the
// title, authors, year and DOI of its record where the entry has none. Any other reference: @inproceedings
// (booktitle) for a conference venue, @misc (howpublished) for a preprint server, else @article (journal). Titles
// keep their capitalisation inside a second pair of braces; specials are escaped; UTF-8 is kept. The @preambles the
// entries need come first.
std::string write_bibtex(std::vector<BibtexRecord> const&, std::vector<std::string> const& preambles = {},
    MergedKeys = MergedKeys::Ids);

// The record under each of its aliases, without them: what BibTeX finds a merged entry's key by.
std::vector<BibtexRecord> copies_under_aliases(BibtexRecord const&);

}
