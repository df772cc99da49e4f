// PDFs whose one page asks for gigabytes, dropped in the library, indexed and shown as page images through the real
// engine: the file fails with its reason and the engine goes on; a job the engine was running when it was killed
// fails at the next start instead of ending the engine again.
#include "engine_calls.h"
#include "test_pdfs.h"
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace fenk::engine::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr char too_large[] = "this PDF page is too large to read";

struct Library {
    TemporaryFolder data { "pdf-bounds" };
    TemporaryFolder files { "pdf-bounds-files" };
    fs::path store = files.path / "store";
    std::optional<RunningEngine> engine { std::in_place, data.path };

    // A paper of its own for the PDF, its stored copy registered for indexing: the job as queued.
    json register_pdf(fs::path const& pdf, bool background)
    {
        auto const paper = call(*engine, "POST", "/v1/references", json { { "title", pdf.stem().string() } })["paper"];
        auto const copy = store / paper["paper_id"].get<std::string>() / "paper.pdf";
        fs::create_directories(copy.parent_path());
        fs::copy_file(pdf, copy);
        EXPECT_EQ(engine->shell("/v1/fs/authorize-store", { { "root", store.string() } })->status, 200);
        return call(*engine, "POST", "/v1/index/paper",
            json { { "paper_id", paper["paper_id"] }, { "file_path", copy.string() }, { "background", background } });
    }
    json job(json const& queued) { return call(*engine, "GET", "/v1/jobs/" + queued["id"].get<std::string>()); }
    json paper(json const& queued)
    {
        return call(*engine, "GET", "/v1/references/" + queued["paper_id"].get<std::string>());
    }
    void expect_alive()
    {
        EXPECT_EQ(engine->process.wait(0ms), std::nullopt) << "the engine ended";
        httplib::Client client("127.0.0.1", engine->port);
        auto const health = client.Get("/health");
        EXPECT_TRUE(health && health->status == 200);
    }
    // The file's first page asked for as an image: refused with the reason, and the engine still there.
    void expect_page_image_refused(std::string const& file_id)
    {
        auto const image = engine->renderer("GET", "/v1/files/" + file_id + "/page/1.png");
        ASSERT_TRUE(image) << "the engine is gone";
        EXPECT_EQ(image->status, 422);
        EXPECT_EQ(detail(image), too_large);
        expect_alive();
    }
};

}

TEST(PdfBounds, a_page_whose_content_inflates_to_a_gigabyte_fails_its_file_with_the_reason_and_the_engine_goes_on)
{
    Library library;
    library.engine->client.set_read_timeout(300s);
    auto const pdf = write_inflating_pdf(library.files.path / "inflating-text.pdf", InflatingPage::Text, 1ull << 30);
    EXPECT_LT(fs::file_size(pdf), 4u << 20);

    // Dropped in the library.
    auto const imported
        = library.engine->renderer("POST", "/v1/references/import-pdf", json { { "file_path", pdf.string() } });
    ASSERT_TRUE(imported) << "the engine is gone";
    EXPECT_EQ(imported->status, 422);
    EXPECT_EQ(detail(imported), too_large);
    library.expect_alive();

    // Attached to a paper and indexed.
    auto const indexed = library.register_pdf(pdf, false);
    EXPECT_EQ(indexed["status"], "failed");
    EXPECT_EQ(indexed["detail"], too_large);
    EXPECT_EQ(library.paper(indexed)["paper"]["index_status"], "failed");
    library.expect_alive();

    // Shown as a page image.
    library.expect_page_image_refused(library.paper(indexed)["files"][0]["file_id"].get<std::string>());
}

TEST(PdfBounds, a_page_image_of_billions_of_pixels_is_refused_with_the_reason_and_the_engine_goes_on)
{
    Library library;
    library.engine->client.set_read_timeout(300s);
    auto const pdf
        = write_inflating_pdf(library.files.path / "inflating-image.pdf", InflatingPage::Image, 20'000'000'000ull);
    EXPECT_LT(fs::file_size(pdf), 32u << 20);

    // Its text is read without the image: nothing to find.
    auto const indexed = library.register_pdf(pdf, false);
    EXPECT_EQ(indexed["status"], "completed") << indexed;
    library.expect_page_image_refused(library.paper(indexed)["files"][0]["file_id"].get<std::string>());
}

TEST(PdfBounds, a_job_running_when_the_engine_was_killed_fails_at_the_next_start_and_is_not_run_again)
{
    Library library;
    auto const pdf = write_inflating_pdf(library.files.path / "inflating-text.pdf", InflatingPage::Text, 1ull << 30);
    auto const queued = library.register_pdf(pdf, true);
    // Killed while it reads the page.
    json seen;
    for (auto const deadline = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(10ms)) {
        seen = library.job(queued);
        if (seen["status"] != "queued" && seen["detail"] != "Opening the PDF")
            break;
    }
    ASSERT_EQ(seen["detail"], "Reading page 1 of 1") << seen;
    library.engine->process.signal(SIGKILL);
    library.engine->process.wait();

    library.engine.emplace(library.data.path);
    auto const after = library.job(queued);
    EXPECT_EQ(after["status"], "failed");
    EXPECT_EQ(after["detail"], "The engine stopped while this job ran");
    EXPECT_EQ(library.paper(queued)["paper"]["index_status"], "failed");
    // Nothing runs it again.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(library.job(queued)["status"], "failed");
    library.expect_alive();
}
