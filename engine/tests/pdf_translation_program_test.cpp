// PDF translation through the real engine, as the shell calls it for the reader's page-by-page loop.
#include "engine_calls.h"
#include "running_engine.h"
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

using namespace fenk::engine::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Three letter-size pages made by pdfTeX from three-pages.tex; the third is turned to landscape.
fs::path const fixture = fs::path(FENK_SOURCE_DIR) / "engine" / "tests" / "fixtures" / "three-pages.pdf";

// Builds a PDF store under a temporary base. The fixture goes in an id-named subfolder as
// paper.pdf, and next to it sits notes.pdf, which is plain text. A copy of the fixture is placed
// outside the store, and linked.pdf inside the store is a symlink to that copy. This lets path
// checks be tested for a real PDF, a non-PDF, and a store name that resolves outside the store.
struct Store {
    TemporaryFolder base { "translation-store" };
    fs::path folder = base.path / "library" / "pdfs";
    fs::path pdf = folder / "p_0123456789abcdef" / "paper.pdf";
    Store()
    {
        fs::create_directories(pdf.parent_path());
        fs::copy_file(fixture, pdf);
        // The name ends in .pdf but the content is not a PDF, so the engine must judge the file by
        // what it holds: it answers 422, not a path refusal.
        std::ofstream(folder / "notes.pdf") << "not a PDF at all";
        fs::create_directories(base.path / "outside");
        fs::copy_file(fixture, base.path / "outside" / "other.pdf");
        // linked.pdf sits inside the store but points outside it, so a check that only compares
        // the unresolved path would wrongly let it through.
        fs::create_symlink(base.path / "outside" / "other.pdf", folder / "linked.pdf");
    }
};

// Calls the shell-only translation route from English and expects 200. A null pages value asks for
// every page.
json translate(RunningEngine& engine, fs::path const& file, json pages, std::string const& lang = "ko")
{
    auto const reply = engine.shell("/v1/translations/pdf",
        { { "file_path", file.string() }, { "pages", pages }, { "source_lang", "en" }, { "target_lang", lang } });
    EXPECT_EQ(reply->status, 200) << reply->body;
    return json_body(reply);
}

// Collects page_no from the page_pdf artifacts in reply order and skips other kinds, such as the
// whole translated_pdf. Each page number must be an integer.
std::vector<int> page_numbers(json const& reply)
{
    std::vector<int> numbers;
    for (auto const& artifact : reply["artifacts"]) {
        if (artifact["kind"] == "page_pdf") {
            EXPECT_TRUE(artifact["page_no"].is_number_integer());
            numbers.push_back(artifact["page_no"]);
        }
    }
    return numbers;
}

struct PageText {
    // An unrotated letter page is 612 by 792 points; a landscape page reports these two swapped.
    double width, height; // As shown, after the page's own rotation.
    std::string text;
};

// Reads each page's size and text with poppler. If the file does not load, it records a failure
// and returns an empty list, which the size checks then catch.
std::vector<PageText> read_pdf(fs::path const& file)
{
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file.string()));
    EXPECT_TRUE(document) << file;
    std::vector<PageText> pages;
    for (int index = 0; document && index < document->pages(); ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        auto const box = page->page_rect();
        // Landscape and seascape pages are turned a quarter turn, so their page rect's width and
        // height are swapped to give the size as shown.
        auto const turned
            = page->orientation() == poppler::page::landscape || page->orientation() == poppler::page::seascape;
        // to_utf8 returns a byte array, which is copied into a std::string for the text checks.
        auto const utf8 = page->text().to_utf8();
        pages.push_back({ turned ? box.height() : box.width(), turned ? box.width() : box.height(),
            std::string(utf8.begin(), utf8.end()) });
    }
    return pages;
}

}

TEST(PdfTranslationRoutes, is_unavailable_without_a_translation_model)
{
    TemporaryFolder const data("translation-off");
    Store const store;
    RunningEngine engine(data.path);
    ASSERT_EQ(engine.shell("/v1/fs/authorize-store", { { "root", store.folder.string() } })->status, 200);
    // The file is inside an authorised store, so the only cause of refusal is the missing
    // translator.
    auto const reply = engine.shell("/v1/translations/pdf",
        { { "file_path", store.pdf.string() }, { "pages", nullptr }, { "source_lang", "en" },
            { "target_lang", "ko" } });
    EXPECT_EQ(reply->status, 503);
    EXPECT_EQ(detail(reply), "PDF translation is unavailable: no translation model is installed with this engine");
    // No translations folder exists afterwards, so the refusal came before anything was written to
    // the data folder.
    EXPECT_FALSE(fs::exists(data.path / "translations"));
}

TEST(PdfTranslationRoutes, refuses_files_outside_the_store_and_bad_requests)
{
    TemporaryFolder const data("translation-refusals");
    Store const store;
    RunningEngine engine(data.path, { { "FENK_ENGINE_TEST_TRANSLATOR", "1" } });
    // The store has not been authorised yet, so even the store's own PDF is outside it.
    auto const unauthorised = engine.shell("/v1/translations/pdf",
        { { "file_path", store.pdf.string() }, { "pages", nullptr }, { "source_lang", "en" },
            { "target_lang", "ko" } });
    EXPECT_EQ(unauthorised->status, 403);
    EXPECT_EQ(detail(unauthorised), "file is outside the PDF store");
    ASSERT_EQ(engine.shell("/v1/fs/authorize-store", { { "root", store.folder.string() } })->status, 200);

    // A fully valid request; each case below changes exactly one member of it.
    json const good { { "file_path", store.pdf.string() }, { "pages", { 1 } }, { "source_lang", "en" },
        { "target_lang", "ko" } };
    auto with = [&](std::string const& key, json value) {
        auto body = good;
        body[key] = std::move(value);
        return body;
    };
    // 4294967295 is 2^32 - 1, the largest page number accepted; 4294967296 is one past it.
    std::string const bad_pages = "pages must be a list of page numbers from 1 to 4294967295, or null";
    struct Case {
        json body;
        int status;
        std::string detail;
    };
    // Refused here are a file outside the store, the symlink that resolves outside, a path that
    // climbs out with "..", and a relative path. Page numbers must be integers of at least 1: 0,
    // -1, 2^32, 2.0 and the string "1" all fail. target_lang is matched exactly, so "KO" and
    // "../ko" are refused.
    Case const cases[] = {
        { with("file_path", (store.base.path / "outside" / "other.pdf").string()), 403,
            "file is outside the PDF store" },
        { with("file_path", (store.folder / "linked.pdf").string()), 403, "file is outside the PDF store" },
        { with("file_path", (store.folder / ".." / ".." / "outside" / "other.pdf").string()), 403,
            "file is outside the PDF store" },
        { with("file_path", "library/pdfs/paper.pdf"), 403, "file is outside the PDF store" },
        { with("file_path", (store.folder / "missing.pdf").string()), 404, "file not found" },
        { with("file_path", (store.folder / "notes.pdf").string()), 422, "This file is not a PDF" },
        { with("file_path", nullptr), 400, "file_path is required" },
        { with("pages", { 0 }), 400, bad_pages },
        { with("pages", { -1 }), 400, bad_pages },
        { with("pages", { 4294967296 }), 400, bad_pages },
        { with("pages", { 2.0 }), 400, bad_pages },
        { with("pages", "1"), 400, bad_pages },
        { with("target_lang", "KO"), 422, "target_lang must be ko, ja, zh or en" },
        { with("target_lang", "../ko"), 422, "target_lang must be ko, ja, zh or en" },
    };
    for (auto const& c : cases) {
        auto const reply = engine.shell("/v1/translations/pdf", c.body);
        EXPECT_EQ(reply->status, c.status) << c.body;
        EXPECT_EQ(detail(reply), c.detail) << c.body;
    }
    // The same valid body from the renderer is refused with 403, because this route answers the
    // shell only.
    auto const from_renderer = engine.renderer("POST", "/v1/translations/pdf", good);
    EXPECT_EQ(from_renderer->status, 403);
}

TEST(PdfTranslationRoutes, fills_the_translated_copy_page_by_page_across_calls_and_restarts)
{
    TemporaryFolder const data("translation-pages");
    Store const store;
    // The original page sizes are the baseline that every translated page must keep.
    auto const original = read_pdf(store.pdf);
    ASSERT_EQ(original.size(), 3u);
    {
        RunningEngine engine(data.path, { { "FENK_ENGINE_TEST_TRANSLATOR", "1" } });
        ASSERT_EQ(engine.shell("/v1/fs/authorize-store", { { "root", store.folder.string() } })->status, 200);

        auto const second = translate(engine, store.pdf, { 2 });
        EXPECT_EQ(second["total_pages"], 3);
        EXPECT_EQ(second["completed_pages"], 1);
        EXPECT_EQ(page_numbers(second), std::vector { 2 });
        // The first artifact is always the whole translated copy, whatever pages were asked for.
        ASSERT_EQ(second["artifacts"][0]["kind"], "translated_pdf");
        fs::path const translated = second["artifacts"][0]["path"].get<std::string>();
        EXPECT_EQ(translated.filename(), "translated.pdf");

        auto pages = read_pdf(translated);
        ASSERT_EQ(pages.size(), 3u);
        // Only page 2 was asked for, so only its text is marked "[ko]". Page 1 keeps the original
        // words, so the copy stays searchable.
        EXPECT_TRUE(pages[1].text.starts_with("[ko]")) << pages[1].text;
        EXPECT_NE(pages[1].text.find("Second page holds other words."), std::string::npos) << pages[1].text;
        EXPECT_FALSE(pages[0].text.starts_with("[ko]"));
        EXPECT_NE(pages[0].text.find("First page of the original"), std::string::npos)
            << pages[0].text; // Still searchable.
        // All three pages keep their size, including the pages not translated yet and the
        // landscape third page.
        for (std::size_t index = 0; index < 3; ++index) {
            EXPECT_NEAR(pages[index].width, original[index].width, 0.01) << index;
            EXPECT_NEAR(pages[index].height, original[index].height, 0.01) << index;
        }

        // Later calls add pages; numbers past the end are ignored; every page done so far is listed.
        auto const more = translate(engine, store.pdf, { 1, 9, 2 });
        EXPECT_EQ(more["completed_pages"], 2);
        EXPECT_EQ(page_numbers(more), (std::vector { 1, 2 }));
        auto const first = read_pdf(translated)[0].text;
        EXPECT_TRUE(first.starts_with("[ko]")) << first;
        // An accented letter, parentheses and a backslash in the original text come through the
        // translated page intact.
        EXPECT_NE(first.find("café (with parentheses) and a backslash \\."), std::string::npos) << first;
        // artifacts[1] is page 1's own one-page PDF, named with the page number padded to four
        // digits.
        auto const single = read_pdf(fs::path(more["artifacts"][1]["path"].get<std::string>()));
        ASSERT_EQ(single.size(), 1u);
        EXPECT_TRUE(single[0].text.starts_with("[ko]"));
        EXPECT_EQ(fs::path(more["artifacts"][1]["path"].get<std::string>()).filename(), "page-0001.pdf");

        // Another language is its own copy; null asks for every page.
        auto const japanese = translate(engine, store.pdf, nullptr, "ja");
        EXPECT_EQ(japanese["completed_pages"], 3);
        EXPECT_EQ(page_numbers(japanese), (std::vector { 1, 2, 3 }));
        auto const turned = read_pdf(japanese["artifacts"][0]["path"].get<std::string>())[2];
        EXPECT_TRUE(turned.text.starts_with("[ja]")) << turned.text;
        // The third page is landscape, so its shown width is the letter height, 792 points.
        EXPECT_NEAR(turned.width, 792, 0.01);

        // SIGTERM must end the engine with exit status 0 before the data folder is reused.
        engine.process.signal(SIGTERM);
        ASSERT_EQ(engine.process.wait(), 0);
    }
    RunningEngine restarted(data.path, { { "FENK_ENGINE_TEST_TRANSLATOR", "1" } });
    // Pages 1 and 2 from before the restart are still listed, so only page 3 is added and the
    // Korean copy is complete.
    auto const last = translate(restarted, store.pdf, { 3 });
    EXPECT_EQ(last["completed_pages"], 3);
    EXPECT_EQ(page_numbers(last), (std::vector { 1, 2, 3 }));
}

TEST(TextTranslationRoutes, translates_only_with_the_test_translator_and_checks_the_request_first)
{
    json const request { { "text", "Grüße, world" }, { "source_lang", "auto" }, { "target_lang", "ko" } };
    {
        TemporaryFolder const data("text-translation-off");
        RunningEngine engine(data.path);
        // Without the test translator the renderer's text route answers 503.
        auto const reply = engine.renderer("POST", "/v1/translations/text", request);
        EXPECT_EQ(reply->status, 503);
        EXPECT_EQ(detail(reply), "Translation is unavailable: no translation model is installed with this engine");
    }
    TemporaryFolder const data("text-translation-on");
    RunningEngine engine(data.path, { { "FENK_ENGINE_TEST_TRANSLATOR", "1" } });
    auto const reply = engine.renderer("POST", "/v1/translations/text", request);
    ASSERT_EQ(reply->status, 200) << reply->body;
    // The test translator prefixes the target code in brackets and a space. source_lang is echoed
    // as "auto", as it was sent.
    EXPECT_EQ(json_body(reply),
        (json { { "target_text", "[ko] Grüße, world" }, { "source_lang", "auto" }, { "target_lang", "ko" },
            { "translator", "test" } }));
    // Empty text is accepted and gives just the prefix. A code with a region part, "zh-Hant", is
    // accepted, unlike the PDF route's fixed list.
    EXPECT_EQ(json_body(engine.renderer("POST", "/v1/translations/text",
                  json { { "text", "" }, { "source_lang", "en" }, { "target_lang", "zh-Hant" } }))["target_text"],
        "[zh-Hant] ");

    auto with = [&](std::string const& key, json value) {
        auto body = request;
        body[key] = std::move(value);
        return body;
    };
    struct Case {
        json body;
        int status;
        std::string detail;
    };
    // A dangling hyphen, an empty code and path characters are refused as language codes. ü is two
    // bytes in UTF-8, so 99999 a's plus ü is 100000 characters but 100001 bytes, and it passes.
    // 100000 a's plus ü is 100001 characters and is refused, which shows the bound counts
    // characters, not bytes.
    Case const cases[] = {
        { with("target_lang", "../ko"), 422, "target_lang must be a language code" },
        { with("target_lang", ""), 422, "target_lang must be a language code" },
        { with("target_lang", "ko-"), 422, "target_lang must be a language code" },
        { with("source_lang", "english please"), 422, "source_lang must be a language code or auto" },
        { with("text", nullptr), 400, "text is required" },
        { with("target_lang", 7), 400, "target_lang must be a text" },
        // 100,000 characters pass; one more is refused, counted as characters, not bytes.
        { with("text", std::string(99999, 'a') + "ü"), 200, "" },
        { with("text", std::string(100000, 'a') + "ü"), 413, "text is longer than 100,000 characters" },
    };
    for (auto const& c : cases) {
        auto const refused = engine.renderer("POST", "/v1/translations/text", c.body);
        // Bodies reach 100 KB, so only the first 80 characters are printed with a failure.
        EXPECT_EQ(refused->status, c.status) << c.body.dump().substr(0, 80);
        EXPECT_EQ(detail(refused), c.detail) << c.body.dump().substr(0, 80);
    }
}
