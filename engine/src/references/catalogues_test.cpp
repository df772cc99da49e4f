/*
 * Checks the catalogue record mappers on hand-written JSON, with no network involved. A Crossref
 * message is mapped to a reference and then overlaid with what OpenAlex adds. An OpenAlex work is
 * also mapped on its own. Each test parses a literal and compares the resulting fields.
 */
#include "references/catalogues.h"
#include <gtest/gtest.h>

using namespace fenk::engine;
using nlohmann::json;

TEST(CatalogueRecords, maps_a_crossref_work_and_adds_what_openalex_knows)
{
    auto const message = json::parse(R"({
        "DOI": "10.1000/XYZ", "title": ["Grounded Writing"], "container-title": ["Journal of Tests"],
        "author": [{"given": "Ada", "family": "Lovelace"}, {"family": "Turing"}, {"name": "The Consortium"}, {}],
        "issued": {"date-parts": [[2021, 3]]}, "abstract": "<jats:p>Short.</jats:p>",
        "is-referenced-by-count": 12})");
    auto reference = reference_from_crossref(message);
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->title, "Grounded Writing");
    // A given and family name join with a space, a lone family or a `name` stands as it is, and
    // the empty author object yields nothing, so four entries give three names.
    EXPECT_EQ(reference->authors, (std::vector<std::string> { "Ada Lovelace", "Turing", "The Consortium" }));
    EXPECT_EQ(reference->year, 2021);
    EXPECT_EQ(reference->venue, "Journal of Tests");
    // The abstract keeps its JATS markup as Crossref sent it.
    EXPECT_EQ(reference->abstract, "<jats:p>Short.</jats:p>");
    EXPECT_EQ(reference->cited_by_count, 12);

    add_openalex_links(json::parse(R"({"id": "https://openalex.org/W42", "cited_by_count": 30,
        "open_access": {"oa_url": "https://example.org/paper.pdf"}})"),
        *reference);
    // The OpenAlex URL id is cut to its short form, and OpenAlex's count of 30 replaces Crossref's
    // 12.
    EXPECT_EQ(reference->openalex_id, "W42");
    EXPECT_EQ(reference->cited_by_count, 30);
    EXPECT_EQ(reference->url, "https://example.org/paper.pdf");

    // Records without a title, or of the wrong shape, are no record; odd members are left out.
    for (auto const* text : { R"({"title": []})", R"({"title": [""]})", "[]", "null" })
        EXPECT_FALSE(reference_from_crossref(json::parse(text))) << text;
    // A title given as a plain string is still accepted, a null date part gives no year, and an
    // author member that is not an array gives no authors.
    auto const odd = reference_from_crossref(
        json::parse(R"({"title": "Plain", "issued": {"date-parts": [[null]]}, "author": 3})"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->title, "Plain");
    EXPECT_FALSE(odd->year);
    EXPECT_TRUE(odd->authors.empty());
}

TEST(CatalogueRecords, maps_an_openalex_work_alone_and_rebuilds_its_abstract)
{
    auto const reference = reference_from_openalex(json::parse(R"({
        "id": "https://openalex.org/W7", "display_name": "Only In OpenAlex", "publication_year": 2019,
        "authorships": [{"author": {"display_name": "Grace Hopper"}}, {"author": {}}],
        "primary_location": {"source": {"display_name": "Proceedings of Things"}},
        "abstract_inverted_index": {"words": [1, 3], "Some": [0], "more": [2]}})"));
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->title, "Only In OpenAlex");
    // The authorship whose author object is empty is left out.
    EXPECT_EQ(reference->authors, std::vector<std::string> { "Grace Hopper" });
    EXPECT_EQ(reference->year, 2019);
    EXPECT_EQ(reference->venue, "Proceedings of Things");
    // The inverted index lists each word's positions (Some at 0, words at 1 and 3, more at 2), so
    // reading them in position order gives "Some words more words".
    EXPECT_EQ(reference->abstract, "Some words more words");
    EXPECT_EQ(reference->openalex_id, "W7");
    // Without a display name there is no record.
    EXPECT_FALSE(reference_from_openalex(json::parse(R"({"primary_location": null})")));
}
