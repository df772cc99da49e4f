#pragma once
// The library's references as a BibTeX file: one entry per reference, in the order given.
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
};

// @inproceedings (booktitle) for a conference venue, @misc (howpublished) for a preprint server, else @article
// (journal). Titles keep their capitalisation inside a second pair of braces; specials are escaped; UTF-8 is kept.
std::string write_bibtex(std::vector<BibtexRecord> const&);

}
