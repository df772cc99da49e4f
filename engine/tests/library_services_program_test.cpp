// Routes no screen calls yet, through the real engine over a small indexed library: page images, the assistant's
// annotation proposals, a manuscript's question, retrieval feedback and evaluation, and overlay groups.
#include "engine_calls.h"
#include "test_pdfs.h"
#include <gtest/gtest.h>
#include <zlib.h>

using namespace fenk::engine::testing;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Three papers, two with indexed PDFs of their own words.
struct Library {
    TemporaryFolder data { "library-services" };
    TemporaryFolder files { "library-services-files" };
    RunningEngine engine { data.path };
    std::string quokkas = add("Quokka Smiles");
    std::string walruses = add("Walrus Tusks");
    std::string unindexed = add("Nothing Indexed");
    json quokka_job = index(quokkas,
        "\\pdfpagewidth=612bp \\pdfpageheight=792bp Quokkas smile at dawn on Rottnest island.\n\n\\newpage\n"
        "The second page counts quokka smiles again.");
    json walrus_job = index(walruses, "Walruses rest on the ice and sharpen their tusks.");

    std::string add(std::string const& title)
    {
        return call(engine, "POST", "/v1/references", json { { "title", title } })["paper"]["paper_id"];
    }
    json index(std::string const& paper_id, std::string const& body)
    {
        return store_and_index(engine, paper_id, make_pdf(files.path / "made", paper_id, body), files.path / "store");
    }
    std::string file_of(std::string const& paper_id)
    {
        return call(engine, "GET", "/v1/references/" + paper_id)["files"][0]["file_id"];
    }
};

std::uint32_t big_endian(std::string const& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}

TEST(LibraryServiceRoutes, renders_a_registered_pages_picture_at_108_dpi_on_white)
{
    Library library;
    auto const file_id = library.file_of(library.quokkas);
    auto const reply = library.engine.renderer("GET", "/v1/files/" + file_id + "/page/2.png");
    ASSERT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(reply->get_header_value("Content-Type"), "image/png");
    auto const& png = reply->body;
    ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1A\n"));
    ASSERT_EQ(png.substr(12, 4), "IHDR");
    // A letter page of 612 × 792 points at 1.5 pixels a point.
    EXPECT_EQ(big_endian(png, 16), 918u);
    EXPECT_EQ(big_endian(png, 20), 1188u);
    // The first row of pixels, past its filter byte, is the white margin.
    auto const idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    std::string rows(1 + 918 * 3, '\0');
    uLongf size = rows.size();
    z_stream stream {};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(png.data() + idat + 4));
    stream.avail_in = big_endian(png, idat - 4);
    stream.next_out = reinterpret_cast<Bytef*>(rows.data());
    stream.avail_out = size;
    inflate(&stream, Z_SYNC_FLUSH);
    inflateEnd(&stream);
    EXPECT_EQ(rows.substr(1), std::string(918 * 3, '\xFF'));

    struct Case {
        std::string path;
        std::string detail;
    };
    Case const cases[] = {
        { "/v1/files/" + file_id + "/page/3.png", "page not found" },
        { "/v1/files/" + file_id + "/page/0.png", "page not found" },
        { "/v1/files/" + file_id + "/page/x1.png", "page not found" },
        { "/v1/files/f_0000000000000000/page/1.png", "file not found" },
    };
    for (auto const& c : cases) {
        auto const missing = library.engine.renderer("GET", c.path);
        EXPECT_EQ(missing->status, 404) << c.path;
        EXPECT_EQ(detail(missing), c.detail) << c.path;
    }
}

TEST(LibraryServiceRoutes, renders_a_page_too_large_for_108_dpi_within_the_pixel_bound)
{
    Library library;
    // 200 inches square is 21600 pixels a side at 108 dpi: gigabytes for one picture.
    struct Case {
        std::string size; // Of the page, in points.
        std::uint32_t wide, high; // Pixels.
    };
    Case const cases[] = {
        { "\\pdfpagewidth=14400bp \\pdfpageheight=14400bp", 4000, 4000 },
        { "\\pdfpagewidth=14400bp \\pdfpageheight=2000bp", 10733, 1490 }, // A long strip keeps its shape.
    };
    for (auto const& c : cases) {
        auto const paper = library.add("Poster");
        library.index(paper, c.size + " A poster.");
        auto const reply = library.engine.renderer("GET", "/v1/files/" + library.file_of(paper) + "/page/1.png");
        ASSERT_EQ(reply->status, 200) << reply->body;
        auto const wide = big_endian(reply->body, 16);
        auto const high = big_endian(reply->body, 20);
        EXPECT_NEAR(wide, c.wide, c.wide / 100.0 + 1) << c.size;
        EXPECT_NEAR(high, c.high, c.high / 100.0 + 1) << c.size;
        EXPECT_LE(static_cast<double>(wide) * high, 16e6) << c.size;
    }
}

TEST(LibraryServiceRoutes, proposes_no_annotations_without_a_language_model)
{
    Library library;
    auto& engine = library.engine;
    auto const manuscript = call(engine, "POST", "/v1/manuscripts", json { { "title", "Smiles" } })["manuscript_id"];
    EXPECT_EQ(call(engine, "GET", "/v1/papers/" + library.quokkas + "/annotations"),
        json({ { "proposals", json::array() } }));
    EXPECT_EQ(call(engine, "GET", "/v1/manuscripts/" + manuscript.get<std::string>() + "/annotations"),
        json({ { "proposals", json::array() } }));
    struct Case {
        std::string method, path;
        json body;
        int status;
        std::string detail;
    };
    Case const cases[] = {
        { "GET", "/v1/papers/p_0000000000000000/annotations", nullptr, 404, "reference not found" },
        { "GET", "/v1/manuscripts/m_0000000000000000/annotations", nullptr, 404, "manuscript not found" },
        { "POST", "/v1/annotations/proposals", { { "paper_id", library.quokkas }, { "page_no", 1 } }, 503,
            "AI annotation proposals need a language model, which this engine build does not include" },
        { "POST", "/v1/annotations/proposals", { { "page_no", 1 } }, 400, "paper_id or manuscript_id is required" },
        { "PATCH", "/v1/annotations/proposals/ap_0000000000000000", { { "state", "accepted" } }, 404,
            "annotation proposal not found" },
        { "PATCH", "/v1/annotations/proposals/ap_0000000000000000", { { "state", "maybe" } }, 400,
            "state must be \"proposed\", \"accepted\" or \"rejected\"" },
    };
    for (auto const& c : cases) {
        auto const reply = engine.renderer(c.method, c.path, c.body.is_null() ? std::nullopt : std::optional(c.body));
        EXPECT_EQ(reply->status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(detail(reply), c.detail) << c.method << " " << c.path;
    }
}

TEST(LibraryServiceRoutes, answers_a_manuscripts_question_from_its_linked_papers_only)
{
    Library library;
    auto& engine = library.engine;
    auto const manuscript
        = call(engine, "POST", "/v1/manuscripts", json { { "title", "Smiles" } })["manuscript_id"].get<std::string>();
    auto const ask = [&](std::string const& question) {
        return engine.renderer("POST", "/v1/manuscripts/" + manuscript + "/ask", json { { "question", question } });
    };
    EXPECT_EQ(json_body(ask("quokkas smile tusks"))["passages"], json::array()); // No linked paper yet.
    ASSERT_EQ(
        engine.renderer("POST", "/v1/manuscripts/" + manuscript + "/papers", json { { "paper_id", library.quokkas } })
            ->status,
        204);
    auto const asked = json_body(ask("quokkas smile tusks"));
    EXPECT_EQ(asked["question"], "quokkas smile tusks");
    ASSERT_FALSE(asked["passages"].empty());
    for (auto const& passage : asked["passages"])
        EXPECT_EQ(passage["paper_id"], library.quokkas) << passage;
    EXPECT_EQ(asked["passages"][0]["confidence"], 1.0);

    auto const unknown
        = engine.renderer("POST", "/v1/manuscripts/m_0000000000000000/ask", json { { "question", "x" } });
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(detail(unknown), "manuscript not found");
    EXPECT_EQ(detail(engine.renderer("POST", "/v1/manuscripts/" + manuscript + "/ask", json::object())),
        "question is required");
}

TEST(LibraryServiceRoutes, keeps_feedback_and_cases_and_scores_the_evidence_search_on_them)
{
    Library library;
    auto& engine = library.engine;
    auto const feedback = call(engine, "POST", "/v1/retrieval/feedback",
        json { { "query", "quokka smiles" }, { "paper_id", library.quokkas }, { "page_no", 2 }, { "helpful", true } });
    EXPECT_TRUE(feedback["feedback_id"].get<std::string>().starts_with("fb_"));
    EXPECT_EQ(feedback["created_at"].get<std::string>().size(), 19u);
    auto const unknown = engine.renderer("POST", "/v1/retrieval/feedback",
        json { { "query", "q" }, { "paper_id", "p_0000000000000000" }, { "helpful", false } });
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(detail(unknown), "reference not found");

    auto const found = call(engine, "POST", "/v1/retrieval/evaluation-cases",
        json { { "query", "walruses tusks" }, { "expected_paper_ids", { library.walruses } } });
    EXPECT_TRUE(found["case_id"].get<std::string>().starts_with("ec_"));
    auto missed = call(engine, "POST", "/v1/retrieval/evaluation-cases",
        json { { "query", "quokkas at dawn" }, { "expected_paper_ids", { library.unindexed, library.quokkas } },
            { "note", "half of it" } });
    // Replacing a case keeps its id and time of creation.
    auto const replaced = call(engine, "POST", "/v1/retrieval/evaluation-cases",
        json { { "case_id", missed["case_id"] }, { "query", "quokkas dawn" },
            { "expected_paper_ids", { library.unindexed, library.quokkas } }, { "note", "half of it" } });
    EXPECT_EQ(replaced["case_id"], missed["case_id"]);
    EXPECT_EQ(replaced["created_at"], missed["created_at"]);
    EXPECT_EQ(replaced["query"], "quokkas dawn");
    auto const unknown_case = engine.renderer("POST", "/v1/retrieval/evaluation-cases",
        json { { "case_id", "ec_0000000000000000" }, { "query", "q" }, { "expected_paper_ids", json::array() } });
    EXPECT_EQ(unknown_case->status, 404);
    EXPECT_EQ(detail(unknown_case), "evaluation case not found");
    EXPECT_EQ(call(engine, "GET", "/v1/retrieval/evaluation-cases")["cases"], json::array({ found, replaced }));

    auto const scores = call(engine, "POST", "/v1/retrieval/evaluate", json { { "top_k", 1 } });
    EXPECT_EQ(scores["top_k"], 1);
    ASSERT_EQ(scores["cases"].size(), 2u);
    EXPECT_EQ(scores["cases"][0]["found_paper_ids"], json::array({ library.walruses }));
    EXPECT_EQ(scores["cases"][0]["recall_at_k"], 1.0);
    EXPECT_EQ(scores["cases"][0]["reciprocal_rank"], 1.0);
    EXPECT_EQ(scores["cases"][1]["found_paper_ids"], json::array({ library.quokkas }));
    EXPECT_EQ(scores["cases"][1]["recall_at_k"], 0.5);
    EXPECT_EQ(scores["cases"][1]["reciprocal_rank"], 1.0);
    EXPECT_EQ(scores["mean_recall_at_k"], 0.75);
    EXPECT_EQ(scores["mean_reciprocal_rank"], 1.0);
    auto const one = call(engine, "POST", "/v1/retrieval/evaluate", json { { "case_ids", { found["case_id"] } } });
    EXPECT_EQ(one["top_k"], 10);
    EXPECT_EQ(one["cases"].size(), 1u);
}

TEST(LibraryServiceRoutes, lists_no_overlay_groups)
{
    TemporaryFolder const data("overlays");
    RunningEngine engine(data.path);
    EXPECT_EQ(call(engine, "GET", "/v1/overlays/groups"), json({ { "groups", json::array() } }));
}
