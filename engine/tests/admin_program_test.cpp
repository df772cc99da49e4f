// Erasing the user's data through the real engine, as the settings' "Erase everything" asks for it.
#include "running_engine.h"
#include <fstream>
#include <gtest/gtest.h>

using namespace fenk::engine::testing;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string detail(httplib::Result const& result) { return json_body(result).value("detail", ""); }

json references(RunningEngine& engine) { return json_body(engine.renderer("GET", "/v1/references"))["references"]; }

}

TEST(AdminRoutes, reset_erases_the_users_data_and_keeps_open_folders_working)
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
    // The open project stays open.
    EXPECT_EQ(engine.shell("/v1/fs/read", { { "root", root }, { "rel_path", "main.tex" } })->status, 200);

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
