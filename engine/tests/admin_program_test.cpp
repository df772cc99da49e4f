// Erasing the user's data through the real engine, as the settings' "Erase everything" asks for it.
#include "engine_calls.h"
#include "running_engine.h"
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace fenk::engine::testing;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json references(RunningEngine& engine) { return json_body(engine.renderer("GET", "/v1/references"))["references"]; }

// Every file under `folder` whose bytes hold `marker`, as paths relative to the folder.
std::vector<std::string> files_holding(fs::path const& folder, std::string const& marker)
{
    std::vector<std::string> found;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string const bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        if (bytes.find(marker) != std::string::npos)
            found.push_back(fs::relative(entry.path(), folder).string());
    }
    return found;
}

}

TEST(AdminRoutes, reset_leaves_none_of_the_erased_text_readable_in_the_data_folder)
{
    TemporaryFolder const data("admin-reset-scrub");
    TemporaryFolder const outside("admin-reset-scrub-outside");
    std::string const marker = "Zqxwvmarker";
    std::ofstream(outside.path / "main.tex") << "\\section{A}\n";
    RunningEngine engine(data.path, { { "FENK_ENGINE_SCRIPTED_AGENT", "1" } });
    auto const root = fs::canonical(outside.path).string();
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root } })->status, 200);
    ASSERT_EQ(engine
                  .renderer("POST", "/v1/references",
                      json { { "paper_id", "p-1" }, { "title", marker + " reference" },
                          { "abstract", "On the " + marker + " of quokkas" } })
                  ->status,
        200);
    auto const review = json_body(engine.renderer("POST", "/v1/reviews", json { { "title", "Submission 7" } }));
    ASSERT_EQ(engine
                  .renderer("PATCH", "/v1/reviews/" + review["review_id"].get<std::string>(),
                      json { { "notes", "My note: " + marker } })
                  ->status,
        200);
    auto const turn = engine.renderer("POST", "/v1/agent/sessions/chat-scrub/messages",
        json { { "provider", "codex" }, { "prompt", "Tell me about " + marker }, { "turnId", "t-1" } });
    ASSERT_EQ(turn->status, 200) << turn->body;
    auto const transcript = json_body(engine.renderer("GET", "/v1/agent/conversations/chat-scrub/transcript"));
    ASSERT_FALSE(transcript["messages"].empty()) << transcript;
    ASSERT_FALSE(files_holding(data.path, marker).empty());
    ASSERT_FALSE(files_holding(data.path, root).empty());

    ASSERT_EQ(engine.renderer("POST", "/v1/admin/reset", json { { "confirm", "DELETE" } })->status, 204);
    EXPECT_EQ(files_holding(data.path, marker), std::vector<std::string>()) << "while the engine runs";
    // The folders the user opened were the manuscripts' links: they go too.
    EXPECT_EQ(files_holding(data.path, root), std::vector<std::string>());
    EXPECT_EQ(engine.shell("/v1/fs/read", { { "root", root }, { "rel_path", "main.tex" } })->status, 403);

    engine.process.signal(SIGTERM);
    ASSERT_TRUE(engine.process.wait());
    EXPECT_EQ(files_holding(data.path, marker), std::vector<std::string>()) << "after the engine stopped";
}

TEST(AdminRoutes, reset_erases_the_users_data_and_forgets_the_opened_folders)
{
    TemporaryFolder const data("admin-reset");
    TemporaryFolder const outside("admin-reset-outside");
    fs::create_directories(outside.path / "project");
    std::ofstream(outside.path / "project" / "main.tex") << "\\section{A}\n";
    std::ofstream(outside.path / "keep.txt") << "not the engine's";
    // A translation output, and a link from the translations folder to a folder that is not the engine's.
    fs::create_directories(data.path / "translations" / "abc" / "ko");
    std::ofstream(data.path / "translations" / "abc" / "ko" / "page-0001.pdf") << "%PDF";
    fs::create_directory_symlink(outside.path, data.path / "translations" / "elsewhere");

    RunningEngine engine(data.path);
    auto const root = (outside.path / "project").string();
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root } })->status, 200);
    ASSERT_EQ(
        engine.renderer("POST", "/v1/references", json { { "paper_id", "p-1" }, { "title", "Grounding" } })->status,
        200);
    auto const manuscript = json_body(engine.renderer("POST", "/v1/manuscripts", json { { "title", "draft" } }));
    auto const id = manuscript["manuscript_id"].get<std::string>();
    ASSERT_EQ(
        engine.renderer("POST", "/v1/manuscripts/" + id + "/papers", json { { "paper_id", "p-1" } })->status, 204);

    for (auto const& body : { json { { "confirm", "delete" } }, json { { "confirm", "DELETE " } }, json::object(),
             json { { "confirm", 1 } } }) {
        auto const refused = engine.renderer("POST", "/v1/admin/reset", body);
        EXPECT_EQ(refused->status, 400) << body;
        EXPECT_EQ(detail(refused), "Type DELETE to confirm") << body;
    }
    EXPECT_EQ(references(engine).size(), 1u);

    auto const reset = engine.renderer("POST", "/v1/admin/reset", json { { "confirm", "DELETE" } });
    ASSERT_EQ(reset->status, 204) << reset->body;
    EXPECT_TRUE(references(engine).empty());
    EXPECT_TRUE(json_body(engine.renderer("GET", "/v1/manuscripts"))["manuscripts"].empty());
    EXPECT_FALSE(fs::exists(data.path / "translations"));
    EXPECT_TRUE(fs::exists(outside.path / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside.path / "project" / "main.tex"));
    // The folder is served again once the shell opens it again.
    auto const read = [&] { return engine.shell("/v1/fs/read", { { "root", root }, { "rel_path", "main.tex" } }); };
    EXPECT_EQ(read()->status, 403);
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root } })->status, 200);
    EXPECT_EQ(read()->status, 200);

    // The same reference again starts with no links, and the library and its search index work as before.
    ASSERT_EQ(
        engine.renderer("POST", "/v1/references", json { { "paper_id", "p-1" }, { "title", "Grounding" } })->status,
        200);
    auto const again = references(engine);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]["manuscript_count"], 0);
    EXPECT_TRUE(json_body(engine.renderer("GET", "/v1/papers/p-1/user-annotations"))["annotations"].empty());
    auto const found = json_body(engine.renderer("POST", "/v1/references/search", json { { "query", "grounding" } }));
    ASSERT_EQ(found["candidates"].size(), 1u) << found;
    EXPECT_EQ(found["candidates"][0]["paper"]["paper_id"], "p-1");
}
