#include "citations/common_citations.h"
#include "references/reference_identity.h"
#include <algorithm>
#include <unordered_map>

namespace fenk::engine {

static bool present(std::optional<std::string> const& text) { return text && !text->empty(); }

std::optional<std::string> common_citation_key(CitedWork const& work)
{
    if (present(work.openalex_id))
        return *work.openalex_id;
    if (auto const doi = work.doi ? normalise_doi(*work.doi) : std::nullopt)
        return "doi:" + *doi;
    if (auto const title = normalised_title(work.title.value_or("")); !title.empty())
        return "title:" + title;
    return std::nullopt;
}

std::string cited_work_paper_id(CitedWork const& work)
{
    auto const& seed = present(work.openalex_id) ? *work.openalex_id
        : present(work.doi)                      ? *work.doi
        : present(work.title)                    ? *work.title
                                                 : "pos-" + std::to_string(work.position);
    std::string id = "cited-";
    bool in_run = false;
    for (char const c : seed) {
        bool const kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
            || c == '_' || c == '-';
        if (kept)
            id += c;
        else if (!in_run)
            id += '-';
        in_run = !kept;
    }
    return id;
}

static bool in_library(CitedWork const& work, LibraryIdentity const& library)
{
    if (auto const doi = work.doi ? normalise_doi(*work.doi) : std::nullopt; doi && library.dois.contains(*doi))
        return true;
    if (auto title = normalised_title(work.title.value_or(""));
        !title.empty() && library.titles.contains({ std::move(title), work.year }))
        return true;
    return library.paper_ids.contains(cited_work_paper_id(work));
}

// Members the first work of a group lacks come from the next that has them.
static void fill_gaps(CommonCitation& group, CitedWork const& work)
{
    auto const fill = [](std::optional<std::string>& target, std::optional<std::string> const& value) {
        if (!present(target) && present(value))
            target = value;
    };
    fill(group.title, work.title);
    fill(group.venue, work.venue);
    fill(group.doi, work.doi);
    fill(group.openalex_id, work.openalex_id);
    if (group.authors.empty())
        group.authors = work.authors;
    if (!group.year)
        group.year = work.year;
    if (!group.cited_by_count)
        group.cited_by_count = work.cited_by_count;
}

std::vector<CommonCitation> group_common_citations(std::vector<CitedWork> const& works,
    std::map<std::string, std::string> const& citing_titles, int min_count, LibraryIdentity const& library)
{
    std::vector<CommonCitation> groups;
    std::vector<std::vector<CitedWork const*>> members;
    std::unordered_map<std::string, std::size_t> by_key;
    for (auto const& work : works) {
        auto key = common_citation_key(work);
        if (!key)
            continue;
        auto [found, added] = by_key.try_emplace(*key, groups.size());
        if (added) {
            groups.push_back({ .key = std::move(*key) });
            members.emplace_back();
        }
        auto& group = groups[found->second];
        fill_gaps(group, work);
        members[found->second].push_back(&work);
        if (std::ranges::find(group.citing_paper_ids, work.citing_paper_id) == group.citing_paper_ids.end()) {
            group.citing_paper_ids.push_back(work.citing_paper_id);
            auto const title = citing_titles.find(work.citing_paper_id);
            group.citing_paper_titles.push_back(title == citing_titles.end() ? std::string() : title->second);
        }
    }
    std::vector<CommonCitation> common;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        auto& group = groups[index];
        if (static_cast<int>(group.citing_paper_ids.size()) < min_count || !present(group.title))
            continue;
        group.in_local_library
            = std::ranges::any_of(members[index], [&](CitedWork const* work) { return in_library(*work, library); });
        common.push_back(std::move(group));
    }
    std::ranges::sort(common, [](CommonCitation const& a, CommonCitation const& b) {
        if (a.citing_paper_ids.size() != b.citing_paper_ids.size())
            return a.citing_paper_ids.size() > b.citing_paper_ids.size();
        if (a.cited_by_count.value_or(-1) != b.cited_by_count.value_or(-1))
            return a.cited_by_count.value_or(-1) > b.cited_by_count.value_or(-1);
        if (*a.title != *b.title)
            return *a.title < *b.title;
        return a.key < b.key;
    });
    return common;
}

}
