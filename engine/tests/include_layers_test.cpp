// Which way the engine's includes run: app on top, the areas below it, the ground (http, db, ...) at the bottom. A file
// includes its own area, base/, and areas on a lower layer only; two areas on one layer never include each other.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// A new area goes on the lowest layer above everything it includes.
// clang-format off
std::map<std::string, int> const layers = {
    { "db", 0 }, { "http", 0 }, { "ids", 0 }, { "log", 0 }, { "net", 0 },
    { "fs", 1 }, { "records", 1 },
    { "agent_config", 2 }, { "overlays", 2 }, { "references", 2 }, { "translations", 2 }, { "venues", 2 },
    { "admin", 3 }, { "citations", 3 }, { "manuscripts", 3 }, { "pages", 3 }, { "project_index", 3 },
    { "retrieval", 3 }, { "reviews", 3 },
    { "agent", 4 }, { "annotations", 4 },
    { "app", 5 },
};
// clang-format on

fs::path const sources = FENK_ENGINE_SOURCE_DIR;

}

TEST(EngineIncludes, every_area_has_a_layer)
{
    std::set<std::string> folders;
    for (auto const& entry : fs::directory_iterator(sources))
        if (entry.is_directory())
            folders.insert(entry.path().filename().string());
    std::set<std::string> placed;
    for (auto const& [area, layer] : layers)
        placed.insert(area);
    EXPECT_EQ(folders, placed);
}

TEST(EngineIncludes, no_area_includes_one_on_its_layer_or_above)
{
    std::regex const include(R"(^\s*#\s*include\s*"([a-z_]+)/)");
    std::string upward;
    int files = 0;
    for (auto const& entry : fs::recursive_directory_iterator(sources)) {
        auto const relative = entry.path().lexically_relative(sources);
        auto const extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")
            || std::distance(relative.begin(), relative.end()) < 2)
            continue; // main.cpp sits above everything.
        ++files;
        auto const area = relative.begin()->string();
        auto const from = layers.find(area);
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include) || match[1] == "base" || match[1] == area)
                continue;
            auto const to = layers.find(match[1]);
            if (from == layers.end() || to == layers.end() || to->second >= from->second)
                upward += relative.string() + ":" + std::to_string(number) + ": " + line + "\n";
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_EQ(upward, "");
}
