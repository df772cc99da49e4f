// Cited works, common citations and citation suggestions through the real engine and a fake online catalogue.
#include "engine_calls.h"
#include "fake_catalogues.h"
#include "running_engine.h"
#include <gtest/gtest.h>

using namespace fenk::engine::testing;
using nlohmann::json;

namespace {

std::string add_paper(RunningEngine& engine, json const& body)
{
    return call(engine, "POST", "/v1/references", body)["paper"]["paper_id"].get<std::string>();
}

}

TEST(CitedWorks, are_fetched_from_the_catalogue_stored_by_position_and_read_back_offline)
{
    FakeCatalogues catalogues;
    TemporaryFolder const data("cited-works");
    RunningEngine engine(data.path, catalogues.environment());
    auto const citing = add_paper(engine, { { "title", "Citing" }, { "doi", "10.1000/citing" } });
    EXPECT_EQ(call(engine, "GET", "/v1/references/" + citing + "/citations")["references"], json::array());

    auto const fetched = call(engine, "POST", "/v1/references/" + citing + "/citations/fetch")["references"];
    ASSERT_EQ(fetched.size(), 2u) << fetched; // The untitled third work is left out.
    EXPECT_EQ(fetched[0],
        (json { { "citing_paper_id", citing }, { "openalex_id", "W1" }, { "doi", "10.1000/w1" }, { "title", "Work 1" },
            { "position", 1 }, { "authors", { "Author 1" } }, { "year", 2001 }, { "venue", "Venue 1" },
            { "cited_by_count", 10 }, { "in_local_library", false } }));
    EXPECT_EQ(fetched[1]["position"], 2);
    EXPECT_EQ(call(engine, "GET", "/v1/references/" + citing + "/citations")["references"], fetched);
    // The citing work is now known by its catalogue id, which later fetches use.
    EXPECT_EQ(call(engine, "GET", "/v1/references/" + citing)["paper"]["openalex_id"], "W100");

    // A list cut short by a failing catalogue keeps what came before the failure.
    auto const partial = add_paper(engine, { { "title", "Long list" }, { "doi", "10.1000/partial" } });
    auto const failed = engine.renderer("POST", "/v1/references/" + partial + "/citations/fetch");
    EXPECT_EQ(failed->status, 503);
    EXPECT_EQ(detail(failed), "could not reach OpenAlex: the catalogue answered HTTP 503");
    EXPECT_EQ(call(engine, "GET", "/v1/references/" + partial + "/citations")["references"].size(), 50u);

    auto const unknown_work = add_paper(engine, { { "title", "Nowhere" }, { "doi", "10.1000/nowhere" } });
    EXPECT_EQ(call(engine, "POST", "/v1/references/" + unknown_work + "/citations/fetch")["references"], json::array());

    struct Case {
        std::string method, path;
        int status;
        std::string detail;
    };
    auto const no_doi = add_paper(engine, { { "title", "No DOI" } });
    Case const refusals[] = {
        { "POST", "/v1/references/" + no_doi + "/citations/fetch", 422,
            "This reference has no DOI, so its cited works cannot be looked up" },
        { "POST", "/v1/references/p_missing/citations/fetch", 404, "reference not found" },
        { "GET", "/v1/references/p_missing/citations", 404, "reference not found" },
    };
    for (auto const& c : refusals) {
        auto const reply = engine.renderer(c.method, c.path);
        EXPECT_EQ(reply->status, c.status) << c.path;
        EXPECT_EQ(detail(reply), c.detail) << c.path;
    }
}

TEST(CitedWorks, are_unavailable_when_the_catalogues_are_off_or_unreachable)
{
    struct Case {
        std::map<std::string, std::string> environment;
        std::string detail;
    };
    Case const cases[] = {
        { {}, "Fetching cited works needs the online catalogues, which are turned off" },
        { { { "FENK_ENABLE_NETWORK_CATALOGS", "1" }, { "FENK_ENGINE_OPENALEX_URL", "http://127.0.0.1:1" },
              { "FENK_ENGINE_CROSSREF_URL", "http://127.0.0.1:1" } },
            "could not reach OpenAlex: " },
    };
    for (auto const& c : cases) {
        TemporaryFolder const data("cited-works-offline");
        RunningEngine engine(data.path, c.environment);
        auto const paper = add_paper(engine, { { "title", "Citing" }, { "doi", "10.1000/citing" } });
        auto const reply = engine.renderer("POST", "/v1/references/" + paper + "/citations/fetch");
        EXPECT_EQ(reply->status, 503);
        EXPECT_TRUE(detail(reply).starts_with(c.detail)) << detail(reply);
        EXPECT_EQ(call(engine, "GET", "/v1/references/" + paper + "/citations")["references"], json::array());
    }
}

TEST(CitedWorks, one_the_library_holds_is_said_so_and_saving_it_adds_no_second_copy)
{
    FakeCatalogues catalogues;
    TemporaryFolder const data("cited-in-library");
    RunningEngine engine(data.path, catalogues.environment());
    // Papers from a BibTeX file, without DOIs, one of them the catalogue's "Work 1" with its title set otherwise.
    auto const imported = call(engine, "POST", "/v1/references/import",
        json { { "content", R"(@inproceedings{yuan2011efficient,
  title = {Efficient methods for overlapping group lasso},
  author = {Yuan, Lei and Liu, Jun and Ye, Jieping},
  booktitle = {Advances in Neural Information Processing Systems}, year = {2011}}
@misc{work2001, title = {{WORK} 1}, author = {Author 1}, year = 2001})" },
            { "format", "bibtex" } })["imported"];
    ASSERT_EQ(imported.size(), 2u);
    auto const citing = add_paper(engine, { { "title", "Citing" }, { "doi", "10.1000/citing" } });
    auto const works = call(engine, "POST", "/v1/references/" + citing + "/citations/fetch")["references"];
    ASSERT_EQ(works.size(), 2u);
    EXPECT_TRUE(works[0]["in_local_library"].get<bool>()) << works[0];
    EXPECT_FALSE(works[1]["in_local_library"].get<bool>()) << works[1];
    EXPECT_EQ(call(engine, "GET", "/v1/references/" + citing + "/citations")["references"], works);

    // "+ Save" sends a cited work under an id of its own, as the pane makes it.
    struct Case {
        char const* what;
        json body;
        bool known;
    };
    auto const work = [](char const* id, char const* title, char const* first_author, int year) {
        return json { { "paper_id", id }, { "title", title }, { "authors", { first_author, "Jun Liu", "Jieping Ye" } },
            { "year", year } };
    };
    Case const cases[] = {
        { "the same title, year and first author",
            work("cited-W9", "Efficient Methods for Overlapping Group Lasso", "Lei Yuan", 2011), true },
        { "saved again", work("cited-W9", "Efficient methods for overlapping group lasso", "L. Yuan", 2011), true },
        { "another year", work("cited-W10", "Efficient methods for overlapping group lasso", "Lei Yuan", 2013),
            false },
        { "another first author", work("cited-W11", "Efficient methods for overlapping group lasso", "Jun Liu", 2011),
            false },
    };
    auto const before = call(engine, "GET", "/v1/references")["references"].size();
    std::size_t added = 0;
    for (auto const& c : cases) {
        auto const reply = call(engine, "POST", "/v1/references", c.body);
        EXPECT_EQ(reply["already_in_library"], c.known) << c.what;
        if (c.known)
            EXPECT_EQ(reply["paper"]["citekey"], "yuan2011efficient") << c.what;
        added += c.known ? 0 : 1;
    }
    EXPECT_EQ(call(engine, "GET", "/v1/references")["references"].size(), before + added);
}

TEST(CommonCitations, group_the_stored_cited_works_of_the_papers_in_scope)
{
    FakeCatalogues catalogues;
    TemporaryFolder const data("common-citations");
    RunningEngine engine(data.path, catalogues.environment());
    auto const first = add_paper(engine, { { "title", "First citing" }, { "doi", "10.1000/citing" } });
    auto const second = add_paper(engine, { { "title", "Second citing" }, { "doi", "10.1000/citing-too" } });
    for (auto const& id : { first, second })
        call(engine, "POST", "/v1/references/" + id + "/citations/fetch");
    add_paper(engine, { { "title", "Saved copy of work 1" }, { "doi", "https://doi.org/10.1000/W1" } });

    auto const common = call(engine, "POST", "/v1/citations/common", json::object())["citations"];
    ASSERT_EQ(common.size(), 1u) << common;
    EXPECT_EQ(common[0],
        (json { { "key", "W1" }, { "title", "Work 1" }, { "authors", { "Author 1" } }, { "year", 2001 },
            { "venue", "Venue 1" }, { "doi", "10.1000/w1" }, { "openalex_id", "W1" }, { "cited_by_count", 10 },
            { "citing_paper_ids", { first, second } }, { "citing_paper_titles", { "First citing", "Second citing" } },
            { "in_local_library", true } }));
    EXPECT_EQ(call(engine, "POST", "/v1/citations/common", json { { "min_count", 1 } })["citations"].size(), 3u);
    EXPECT_EQ(
        call(engine, "POST", "/v1/citations/common", json { { "paper_ids", { first } } })["citations"], json::array());
    auto const one_paper = call(
        engine, "POST", "/v1/citations/common", json { { "min_count", 1 }, { "paper_ids", { first } } })["citations"];
    ASSERT_EQ(one_paper.size(), 2u);
    EXPECT_EQ(one_paper[0]["key"], "W2"); // Cited more often overall.
    EXPECT_FALSE(one_paper[0]["in_local_library"].get<bool>());
    EXPECT_EQ(one_paper[1]["key"], "W1");

    auto const refused = engine.renderer("POST", "/v1/citations/common", json { { "min_count", 0 } });
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(detail(refused), "min_count must be a whole number of at least 1");
}

TEST(CitationSuggestions, name_the_shared_terms_and_leave_out_what_the_text_already_cites)
{
    TemporaryFolder const data("suggestions");
    RunningEngine engine(data.path);
    auto const herds = call(engine, "POST", "/v1/references",
        json { { "title", "Zebra herds of the savanna" }, { "authors", { "Ada Lovelace" } }, { "year", 2020 },
            { "abstract", "Zebra herds migrate across the savanna each year." } })["paper"];
    auto const lions = call(engine, "POST", "/v1/references",
        json { { "title", "Lions and their prey" }, { "abstract", "Lions chase zebra." } })["paper"];
    for (int index = 0; index < 6; ++index)
        add_paper(engine, { { "title", "Compiler design " + std::to_string(index) }, { "abstract", "Registers." } });

    auto const text = "\\section{Zebra herds}\nZebra herds cross the savanna; zebra migrate with the rains.";
    auto const suggestions
        = call(engine, "POST", "/v1/citations/suggest", json { { "manuscript_text", text } })["suggestions"];
    ASSERT_EQ(suggestions.size(), 2u) << suggestions;
    EXPECT_EQ(suggestions[0],
        (json { { "paper_id", herds["paper_id"] }, { "citekey", herds["citekey"] },
            { "title", "Zebra herds of the savanna" }, { "strength", "strong" },
            { "why", "Shares the terms zebra, herds, savanna" } }));
    EXPECT_EQ(suggestions[1]["paper_id"], lions["paper_id"]);
    EXPECT_EQ(suggestions[1]["strength"], "related");
    EXPECT_EQ(suggestions[1]["why"], "Shares the terms zebra");

    auto const citing = std::string(text) + " \\citep[p.~2]{" + herds["citekey"].get<std::string>() + "}";
    auto const rest
        = call(engine, "POST", "/v1/citations/suggest", json { { "manuscript_text", citing } })["suggestions"];
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0]["paper_id"], lions["paper_id"]);
    EXPECT_EQ(rest[0]["strength"], "strong"); // Alone, it is the best match.
    for (auto const* blank : { "", "  \n", "\\begin{document}\\end{document}" })
        EXPECT_EQ(call(engine, "POST", "/v1/citations/suggest", json { { "manuscript_text", blank } })["suggestions"],
            json::array());

    struct Case {
        json body;
        std::string detail;
    };
    Case const refusals[] = {
        { json::object(), "manuscript_text is required" },
        { { { "manuscript_text", "zebra" }, { "top_k", 51 } }, "top_k must be a whole number from 1 to 50" },
    };
    for (auto const& c : refusals) {
        auto const reply = engine.renderer("POST", "/v1/citations/suggest", c.body);
        EXPECT_EQ(reply->status, 400) << c.body;
        EXPECT_EQ(detail(reply), c.detail);
    }
}
