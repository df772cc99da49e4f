#pragma once
// The works that several library papers cite, grouped from their stored reference lists: the same work is the same
// OpenAlex id, else the same DOI, else the same normalised title.
#include "references/cited_work.h"
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fenk::engine {

struct CommonCitation {
    std::string key;
    std::optional<std::string> title;
    std::vector<std::string> authors;
    std::optional<int> year;
    std::optional<std::string> venue;
    std::optional<std::string> doi;
    std::optional<std::string> openalex_id;
    std::optional<std::int64_t> cited_by_count;
    std::vector<std::string> citing_paper_ids; // In the order the works came.
    std::vector<std::string> citing_paper_titles; // Of the same papers.
    bool in_local_library = false;
};

// What identifies the library's own papers.
struct LibraryIdentity {
    std::set<std::string> dois; // Normalised.
    std::set<std::pair<std::string, std::optional<int>>> titles; // Normalised title and year.
    std::set<std::string> paper_ids;
};

// The OpenAlex id, else "doi:" + the normalised DOI, else "title:" + the normalised title; nullopt for a work with
// none of them.
std::optional<std::string> common_citation_key(CitedWork const&);

// The id the Library gives a cited work it shows as a paper: "cited-" + its OpenAlex id, DOI or title (the first
// present), every run of characters other than ASCII letters, digits, ".", "_" and "-" made one "-".
std::string cited_work_paper_id(CitedWork const&);

// The works cited by at least `min_count` distinct papers, titled ones only: most citing papers first, then most
// cited overall, then by title. `citing_titles` gives each citing paper's title.
std::vector<CommonCitation> group_common_citations(std::vector<CitedWork> const& works,
    std::map<std::string, std::string> const& citing_titles, int min_count, LibraryIdentity const& library);

}
