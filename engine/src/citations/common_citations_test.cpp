#include "citations/common_citations.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

namespace {

CitedWork work(std::string citing, std::optional<std::string> openalex_id, std::optional<std::string> doi,
    std::optional<std::string> title, std::optional<int> year = std::nullopt,
    std::optional<std::int64_t> cited_by = std::nullopt)
{
    return { .citing_paper_id = std::move(citing),
        .openalex_id = std::move(openalex_id),
        .doi = std::move(doi),
        .title = std::move(title),
        .position = 1,
        .authors = {},
        .year = year,
        .venue = std::nullopt,
        .cited_by_count = cited_by };
}

}

TEST(CommonCitations, keys_a_work_by_openalex_id_then_doi_then_normalised_title)
{
    struct Case {
        CitedWork work;
        std::optional<std::string> key;
        std::string paper_id;
    };
    Case const cases[] = {
        { work("p", "W12", "10.1/x", "T"), "W12", "cited-W12" },
        { work("p", "", "https://doi.org/10.1/AB(c)", "T"), "doi:10.1/ab(c)", "cited-https-doi.org-10.1-AB-c-" },
        { work("p", std::nullopt, "not a doi", "Deep  Learning: A Survey!"), "title:deep learning a survey",
            "cited-not-a-doi" },
        { work("p", std::nullopt, std::nullopt, "Über Räume"), "title:Über räume", "cited--ber-R-ume" },
        { work("p", std::nullopt, std::nullopt, " ?! "), std::nullopt, "cited--" },
        { work("p", std::nullopt, std::nullopt, std::nullopt), std::nullopt, "cited-pos-1" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(common_citation_key(c.work), c.key) << c.paper_id;
        EXPECT_EQ(cited_work_paper_id(c.work), c.paper_id);
    }
}

TEST(CommonCitations, counts_distinct_citing_papers_and_orders_by_count_then_citations_then_title)
{
    std::vector<CitedWork> const works = {
        work("p1", "W1", std::nullopt, "Shared by three", 2001, 5),
        work("p2", "W1", std::nullopt, "Shared by three", 2001, 5),
        work("p2", "W1", std::nullopt, "Shared by three", 2001, 5), // The same paper twice counts once.
        work("p3", "W1", std::nullopt, "Shared by three", 2001, 5),
        work("p1", std::nullopt, "10.1/b", "Beta", 2002, 1),
        work("p2", std::nullopt, "doi:10.1/B", std::nullopt, 2002, 1), // Same DOI; its missing title is filled.
        work("p1", std::nullopt, std::nullopt, "Alpha", 2003, std::nullopt),
        work("p3", std::nullopt, std::nullopt, "alpha", 2003, std::nullopt),
        work("p1", std::nullopt, std::nullopt, "Zeta", 2004, 1),
        work("p3", std::nullopt, std::nullopt, "Zeta", 2004, 1),
        work("p1", "W9", std::nullopt, std::nullopt), // Cited twice but untitled: left out.
        work("p2", "W9", std::nullopt, std::nullopt),
        work("p1", "W5", std::nullopt, "Cited once"),
    };
    std::map<std::string, std::string> const titles = { { "p1", "One" }, { "p2", "Two" }, { "p3", "Three" } };
    auto const common = group_common_citations(works, titles, 2, {});
    ASSERT_EQ(common.size(), 4u);
    EXPECT_EQ(common[0].key, "W1");
    EXPECT_EQ(common[0].citing_paper_ids, (std::vector<std::string> { "p1", "p2", "p3" }));
    EXPECT_EQ(common[0].citing_paper_titles, (std::vector<std::string> { "One", "Two", "Three" }));
    EXPECT_EQ(common[1].key, "doi:10.1/b"); // Two citing papers and one citation: before "Zeta", and "Alpha"
    EXPECT_EQ(common[1].title, "Beta"); // whose count is unknown.
    EXPECT_EQ(common[2].title, "Zeta");
    EXPECT_EQ(common[3].key, "title:alpha");

    EXPECT_EQ(group_common_citations(works, titles, 3, {}).size(), 1u);
    EXPECT_EQ(group_common_citations(works, titles, 1, {}).size(), 5u);
}

TEST(CommonCitations, finds_a_work_in_the_library_by_doi_title_and_year_or_the_saved_id)
{
    LibraryIdentity library;
    library.dois = { "10.1/in" };
    library.titles = { { "same title", 2020 } };
    library.paper_ids = { "cited-W7" };
    struct Case {
        CitedWork work;
        bool in_library;
    };
    Case const cases[] = {
        { work("p", "W1", "https://doi.org/10.1/IN", "Other"), true },
        { work("p", "W2", std::nullopt, "Same  Title.", 2020), true },
        { work("p", "W3", std::nullopt, "Same Title", 2021), false },
        { work("p", "W7", std::nullopt, "Saved from the cited list"), true },
        { work("p", "W8", "10.1/out", "Elsewhere"), false },
    };
    for (auto const& c : cases) {
        auto twice = std::vector { c.work, c.work };
        twice[1].citing_paper_id = "q";
        auto const common = group_common_citations(twice, {}, 2, library);
        ASSERT_EQ(common.size(), 1u);
        EXPECT_EQ(common[0].in_local_library, c.in_library) << *c.work.openalex_id;
    }
}
