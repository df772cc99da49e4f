// Storing a PDF and translating it through the real engine with its test translator, as the reader does.
#include "host/fake/fake_host.h"
#include "lib/test_support/scoped_environment.h"
#include "lib/test_support/test_folder.h"
#include "library/library_commands.h"
#include "supervisor/supervisor.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace fenk;
namespace fs = std::filesystem;

namespace {

// Decodes with OpenSSL. The output counts whole three-byte groups, so padding can leave trailing
// zero bytes, and bad input gives an empty string; the test checks only the prefix.
std::string base64_decode(std::string const& text)
{
    std::string bytes(text.size() / 4 * 3, '\0');
    int const length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
        reinterpret_cast<unsigned char const*>(text.data()), static_cast<int>(text.size()));
    bytes.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return bytes;
}

}

TEST(LibraryTranslateWithEngine, translates_a_stored_pdf_page_by_page)
{
    TestFolder folder;
    // The engine runs its test translator and keeps its data in the test folder. The URL and token
    // variables are removed for the test, so no attach settings from the environment apply.
    ScopedEnvironment translator("FENK_ENGINE_TEST_TRANSLATOR", "1");
    ScopedEnvironment engine_data("FENK_ENGINE_DATA_DIR", (folder.path() / "engine").string());
    ScopedEnvironment no_attach_url("FENK_ENGINE_URL", std::nullopt);
    ScopedEnvironment no_attach_token("FENK_ENGINE_TOKEN", std::nullopt);
    FakeHost host { AppPaths { .data_dir = folder.path() / "data",
        .log_dir = {},
        .resources_dir = folder.make_dir("resources"),
        .home_dir = {},
        .documents_dir = {} } };
    Supervisor supervisor(host, SupervisorOptions { .timings = {}, .engine_path = fs::path(FENK_ENGINE_PATH) });
    supervisor.start();
    auto const engine = engine_call(supervisor);

    auto const fixture = fs::path(FENK_SOURCE_DIR) / "engine" / "tests" / "fixtures" / "three-pages.pdf";
    auto stored = library_store_pdf(host, engine, "paper 1", fixture.string());
    ASSERT_TRUE(stored) << stored.error().text;

    // Of pages 2, 0 and 7, only page 2 lies in the three-page file, so exactly one page is done.
    auto first = library_translate_pdf(host, engine, stored->path, "ja", std::vector<std::int64_t> { 2, 0, 7 });
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(first->target_lang, "ja");
    EXPECT_EQ(first->total_pages, 3u);
    EXPECT_EQ(first->completed_pages, 1u);
    EXPECT_EQ(first->completed_page_numbers, (std::vector<std::uint64_t> { 2 }));
    EXPECT_TRUE(base64_decode(first->pdf_base64).starts_with("%PDF-"));

    auto second = library_translate_pdf(host, engine, stored->path, "ja", std::vector<std::int64_t> { 1 });
    ASSERT_TRUE(second) << second.error().text;
    // The second request adds page 1, and the completed list also holds page 2 from the first
    // call, in ascending order.
    EXPECT_EQ(second->completed_page_numbers, (std::vector<std::uint64_t> { 1, 2 }));

    auto outside = library_translate_pdf(host, engine, fixture.string(), "ja", std::nullopt);
    EXPECT_EQ(outside.error().text, "path is outside the managed library store");

    // Waits up to one minute for the engine to stop.
    supervisor.shutdown().wait_for(std::chrono::seconds(60));
}
