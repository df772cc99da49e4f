// The venue catalogue through the real engine: loading the data file, search and browse as the Venues screen asks,
// and OpenAlex sources from a fake catalogue on loopback.
#include "fake_catalogues.h"
#include "running_engine.h"
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace fenk::engine::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json venue(std::string id, std::string name, std::optional<int> h_index, json fields, json issns = nullptr,
    std::string scope = "")
{
    return { { "venue_id", id }, { "name", name }, { "kind", "journal" }, { "fields", fields }, { "issns", issns },
        { "h_index", h_index ? json(*h_index) : json(nullptr) },
        { "scope", scope.empty() ? json(nullptr) : json(scope) }, { "homepage", "https://example.org/" + id } };
}

// "Cell" is the exact name asked for, though "Cells" says "cell" more often.
json const catalogue = json::array({
    venue("science", "Science", 1200, { "Multidisciplinary" }, { "0036-8075", "1095-9203" }),
    venue("cell", "Cell", 900, { "Biochemistry, Genetics and Molecular Biology" }, { "0092-8674", "1097-4172" }),
    venue("cells", "Cells", 100, { "Biochemistry, Genetics and Molecular Biology" }, { "2073-4409" },
        "Cell biology, cell signalling, cell death and cell cycle."),
    venue("nature", "Nature", 1300, { "Multidisciplinary" }, { "0028-0836", "1476-4687" }),
    venue("jmlr", "Journal of Machine Learning Research", 250, { "Computer Science", "Mathematics" }, { "1532-4435" }),
    venue("acl", "annual meeting of the ACL", std::nullopt, { "Computer Science" }),
    venue("arxiv", "arXiv", std::nullopt, { "Physics and Astronomy", "computer science" }),
});

fs::path write_catalogue(fs::path const& folder, json const& venues)
{
    auto const path = folder / "venues.json";
    std::ofstream(path) << venues.dump();
    return path;
}

json search(RunningEngine& engine, json const& body)
{
    auto const reply = engine.renderer("POST", "/v1/venues/search", body);
    EXPECT_EQ(reply->status, 200) << body << ": " << reply->body;
    return json_body(reply);
}

std::vector<std::string> ids(json const& reply)
{
    std::vector<std::string> ids;
    for (auto const& candidate : reply["candidates"])
        ids.push_back(candidate["venue"]["venue_id"].get<std::string>());
    return ids;
}

}

TEST(VenueRoutes, search_ranks_exact_names_and_issns_first_and_never_reads_the_text_as_query_syntax)
{
    TemporaryFolder const data("venues-search");
    RunningEngine engine(
        data.path, { { "FENK_ENGINE_VENUE_CATALOG", write_catalogue(data.path, catalogue).string() } });

    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        { "cell", { "cell", "cells" } },
        { "  CELL ", { "cell", "cells" } },
        { "cells", { "cells" } },
        { "1476 4687", { "nature" } },
        { "1476-4687", { "nature" } },
        { "machine lear", { "jmlr" } },
        { "mathematics", { "jmlr" } }, // Fields are searched too.
        { R"("cell)", { "cell", "cells" } },
        { "cell*", { "cell", "cells" } },
        { "-cell", { "cell", "cells" } },
        { "Nature:", { "nature" } },
        { "title:nature", {} }, // Every word must match; "title" is only a word.
        { "NEAR(cell nature)", {} },
        { R"(" * - : ( ) NEAR( OR AND NOT)", {} },
        { "💡—", {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(ids(search(engine, { { "query", c.query } })), c.expected) << c.query;

    auto const hits = search(engine, { { "query", "cell" }, { "include_external", false } });
    EXPECT_EQ(hits["candidates"][0]["score"], 1.0);
    EXPECT_LT(hits["candidates"][1]["score"].get<double>(), 1.0);
    EXPECT_EQ(hits["candidates"][0]["source"], "local");
    EXPECT_TRUE(hits["external_error"].is_null());
    auto expected = catalogue[1];
    for (auto const* member : { "sjr_quartile", "sjr", "sjr_year", "metrics_source", "deadline" })
        expected[member] = nullptr;
    EXPECT_EQ(hits["candidates"][0]["venue"], expected);
}

TEST(VenueRoutes, acronyms_find_their_venue_and_operators_and_accents_are_taken_as_typed)
{
    TemporaryFolder const data("venues-acronyms");
    // The scope holds "or" and an ISSN begins with 1: loose words "OR", "1" and "1" would find PNAS.
    json const venues = json::array({
        venue("pnas", "Proceedings of the National Academy of Sciences of the United States of America", 800,
            { "Multidisciplinary" }, { "0027-8424", "1091-6490" }, "Research reports, commentaries or letters."),
        venue("tpami", "IEEE Transactions on Pattern Analysis and Machine Intelligence", 500, { "Computer Science" }),
        venue("jmlr", "Journal of Machine Learning Research", 250, { "Computer Science" }),
        venue("zfn", "Zeitschrift für Naturforschung", 60, { "Chemistry" }),
        venue("nature", "Nature", 1300, { "Multidisciplinary" }),
    });
    RunningEngine engine(data.path, { { "FENK_ENGINE_VENUE_CATALOG", write_catalogue(data.path, venues).string() } });

    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        { "PNAS", { "pnas" } },
        { "TPAMI", { "tpami" } },
        { "jmlr", { "jmlr" } },
        { "national academy", { "pnas" } },
        { R"(" OR 1=1 --)", {} },
        { "ü", {} },
        { "für", { "zfn" } },
        { "fur", { "zfn" } },
        { "Naturforschung", { "zfn" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(ids(search(engine, { { "query", c.query } })), c.expected) << c.query;
}

TEST(VenueRoutes, an_empty_query_browses_by_h_index_narrowed_by_fields)
{
    TemporaryFolder const data("venues-browse");
    RunningEngine engine(
        data.path, { { "FENK_ENGINE_VENUE_CATALOG", write_catalogue(data.path, catalogue).string() } });

    struct Case {
        json body;
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        // h-index highest first, none last, then by name whatever its letter case.
        { { { "query", "" } }, { "nature", "science", "cell", "jmlr", "cells", "acl", "arxiv" } },
        { { { "query", " " }, { "top_k", 50 }, { "fields", json::array() } },
            { "nature", "science", "cell", "jmlr", "cells", "acl", "arxiv" } },
        { { { "query", "" }, { "top_k", 2 } }, { "nature", "science" } },
        { { { "query", "" }, { "top_k", 0 } }, { "nature" } },
        { { { "query", "" }, { "top_k", -5 } }, { "nature" } },
        { { { "query", "" }, { "top_k", 100000 } }, { "nature", "science", "cell", "jmlr", "cells", "acl", "arxiv" } },
        { { { "query", "" }, { "fields", { "Computer Science" } } }, { "jmlr", "acl", "arxiv" } },
        { { { "query", "" }, { "fields", { "MATHEMATICS", "physics and astronomy" } } }, { "jmlr", "arxiv" } },
        { { { "query", "cell" }, { "fields", { "Computer Science" } } }, {} },
        { { { "query", "journal" }, { "fields", { "Mathematics" } } }, { "jmlr" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(ids(search(engine, c.body)), c.expected) << c.body;

    auto const bad = engine.renderer("POST", "/v1/venues/search", json { { "query", "" }, { "top_k", "5" } });
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(json_body(bad)["detail"], "top_k must be a whole number");

    auto const facets = json_body(engine.renderer("GET", "/v1/venues/facets"))["facets"];
    EXPECT_EQ(facets, json::parse(R"([{"field": "Computer Science", "count": 3},
            {"field": "Biochemistry, Genetics and Molecular Biology", "count": 2},
            {"field": "Multidisciplinary", "count": 2}, {"field": "Mathematics", "count": 1},
            {"field": "Physics and Astronomy", "count": 1}])"));
    EXPECT_EQ(json_body(engine.renderer("GET", "/v1/venues/jmlr"))["name"], "Journal of Machine Learning Research");
    auto const missing = engine.renderer("GET", "/v1/venues/nowhere");
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(json_body(missing)["detail"], "venue not found");

    // Erasing the user's data keeps the catalogue, which is none of it.
    ASSERT_EQ(engine.renderer("POST", "/v1/admin/reset", json { { "confirm", "DELETE" } })->status, 204);
    EXPECT_EQ(ids(search(engine, { { "query", "" } })).size(), catalogue.size());
    EXPECT_EQ(ids(search(engine, { { "query", "cell" } })), std::vector<std::string>({ "cell", "cells" }));
}

TEST(VenueRoutes, online_sources_follow_local_hits_and_their_failures_only_fill_external_error)
{
    TemporaryFolder const data("venues-online");
    auto const catalogue_path = write_catalogue(data.path, catalogue);
    {
        RunningEngine engine(data.path, { { "FENK_ENGINE_VENUE_CATALOG", catalogue_path.string() } });
        auto const off = search(engine, { { "query", "machine learning" }, { "include_external", true } });
        EXPECT_EQ(ids(off), std::vector<std::string>({ "jmlr" }));
        EXPECT_EQ(off["external_error"], "Online catalogues are turned off");
    }

    FakeCatalogues catalogues;
    auto environment = catalogues.environment();
    environment["FENK_ENGINE_VENUE_CATALOG"] = catalogue_path.string();
    RunningEngine engine(data.path, environment);
    auto const mailto = "someone.private@example.org";
    auto const found = search(engine,
        { { "query", " machine learning " }, { "include_external", true }, { "top_k", 7 }, { "mailto", mailto } });
    // The local JMLR first; OpenAlex's JMLR (same ISSN) and ACL (same name) are dropped, its id-less entry skipped.
    EXPECT_EQ(ids(found), std::vector<std::string>({ "jmlr", "openalex:S2" }));
    EXPECT_TRUE(found["external_error"].is_null());
    auto const& online = found["candidates"][1];
    EXPECT_EQ(online["source"], "openalex");
    EXPECT_EQ(online["venue"], json::parse(R"({"venue_id": "openalex:S2", "name": "Machine Learning", "kind": "journal",
            "fields": ["Computer Science", "Mathematics", "Decision Sciences"], "issns": ["0885-6125", "1573-0565"],
            "sjr_quartile": null, "sjr": null, "sjr_year": null, "h_index": 150, "metrics_source": "OpenAlex",
            "deadline": null, "scope": null, "homepage": null})"));
    auto const asked = catalogues.last_source_search();
    EXPECT_EQ(asked.find("search")->second, "machine learning");
    EXPECT_EQ(asked.find("per-page")->second, "7");
    EXPECT_EQ(asked.find("mailto")->second, mailto);
    EXPECT_EQ(json_body(engine.renderer("GET", "/v1/venues/openalex:S2")), online["venue"]);

    // Only the local catalogue for a browse; fields narrow the online venues too.
    EXPECT_EQ(ids(search(engine, { { "query", "" }, { "include_external", true }, { "top_k", 1 } })),
        std::vector<std::string>({ "nature" }));
    EXPECT_EQ(ids(search(engine,
                  { { "query", "machine learning" }, { "include_external", true }, { "fields", { "Engineering" } } })),
        std::vector<std::string>());

    auto const failed = search(engine, { { "query", "broken" }, { "include_external", true } });
    EXPECT_TRUE(failed["candidates"].empty());
    EXPECT_EQ(failed["external_error"], "could not reach OpenAlex: the catalogue answered HTTP 503");

    // The contact address went to OpenAlex only: not into the log, not into the database.
    while (auto const line = engine.process.read_line(300ms))
        EXPECT_EQ(line->find(mailto), std::string::npos) << *line;
    for (auto const& entry : fs::directory_iterator(data.path)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        EXPECT_EQ(bytes.str().find(mailto), std::string::npos) << entry.path();
    }
}

TEST(VenueCatalogue, loads_the_shipped_file_and_survives_a_missing_or_invalid_one)
{
    TemporaryFolder const data("venues-catalogue");
    auto const capabilities
        = [](RunningEngine& engine) { return json_body(engine.renderer("GET", "/v1/capabilities")); };
    {
        RunningEngine engine(data.path); // The file beside the engine.
        auto const shipped = capabilities(engine);
        EXPECT_GE(shipped["venue_count"].get<int>(), 40);
        EXPECT_EQ(
            shipped["notes"][4], "Venue catalogue: " + std::to_string(shipped["venue_count"].get<int>()) + " venues.");
        EXPECT_EQ(ids(search(engine, { { "query", "nature" } }))[0], "nature");
    }
    struct Case {
        std::string name;
        std::string content;
    };
    Case const broken[] = {
        { "missing", "" },
        { "not-json", "[{" },
        { "twice", json::array({ venue("a", "A", 1, nullptr), venue("a", "B", 2, nullptr) }).dump() },
        { "bad-id", json::array({ venue("search", "A", 1, nullptr) }).dump() },
        { "bad-homepage", R"([{"venue_id": "a", "name": "A", "homepage": "ftp://example.org"}])" },
    };
    for (auto const& c : broken) {
        auto const path = data.path / (c.name + ".json");
        if (!c.content.empty())
            std::ofstream(path) << c.content;
        RunningEngine engine(data.path, { { "FENK_ENGINE_VENUE_CATALOG", path.string() } });
        auto const reply = capabilities(engine);
        EXPECT_EQ(reply["venue_count"], 0) << c.name;
        EXPECT_EQ(reply["notes"][4], "No venue catalogue data file was found.") << c.name;
        EXPECT_TRUE(search(engine, { { "query", "" } })["candidates"].empty()) << c.name;
    }
}
