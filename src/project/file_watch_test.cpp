#include "lib/test_support/test_folder.h"
#include "base/files.h"
#include "project/file_watch.h"
#include <condition_variable>
#include <gtest/gtest.h>

using namespace fenk;
namespace fs = std::filesystem;

namespace {

// The watch's reports as they arrive, and a wait for the next one far longer than any machine needs.
struct Reports {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<std::string, std::vector<std::string>>> seen;

    FileWatch::Report report()
    {
        return [this](std::string const& root, std::vector<std::string> const& paths) {
            std::lock_guard lock(mutex);
            seen.emplace_back(root, paths);
            arrived.notify_all();
        };
    }

    std::pair<std::string, std::vector<std::string>> next()
    {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, std::chrono::seconds(60), [&] { return !seen.empty(); });
        if (seen.empty())
            return {};
        auto first = seen.front();
        seen.erase(seen.begin());
        return first;
    }

    bool none() // The one check that waits a fixed time: nothing may arrive for a change nobody asked to watch.
    {
        std::unique_lock lock(mutex);
        return !arrived.wait_for(lock, FileWatch::longest_wait * 3, [&] { return !seen.empty(); });
    }
};

}

TEST(FileWatch, reports_another_programs_writes_renames_and_removals_of_the_watched_files_only)
{
    TestFolder folder;
    auto const root = fs::canonical(folder.make_dir("thesis"));
    folder.make_file("thesis/main.tex", "main");
    folder.make_file("thesis/chapters/one.tex", "one");
    folder.make_file("thesis/chapters/two.tex", "two");
    Reports reports;
    auto watch = FileWatch::start(reports.report());
    ASSERT_TRUE(watch) << watch.error().text;
    auto const spelled = root.string() + "/"; // The root as the page spells it comes back unchanged.
    ASSERT_TRUE((*watch)->watch(spelled, root, { "main.tex", "chapters/one.tex" }));

    // Appended in place, in several writes: one batch.
    {
        std::ofstream file(root / "chapters/one.tex", std::ios::app);
        file << "a line\n" << std::flush;
        file << "another\n";
    }
    EXPECT_EQ(reports.next(), (std::pair<std::string, std::vector<std::string>> { spelled, { "chapters/one.tex" } }));

    // Replaced through a rename, as editors and sync tools save: the editor's file came and went beside it.
    folder.make_file("thesis/.main.tex.swp", "new main");
    fs::rename(root / ".main.tex.swp", root / "main.tex");
    EXPECT_EQ(reports.next().second, (std::vector<std::string> { ".main.tex.swp", "main.tex" }));

    // Moved away, to a new name beside it.
    fs::rename(root / "chapters/one.tex", root / "chapters/moved.tex");
    EXPECT_EQ(reports.next().second, (std::vector<std::string> { "chapters/moved.tex", "chapters/one.tex" }));

    // A file nobody watches, and a watch that ended.
    folder.make_file("thesis/chapters/two.tex", "changed");
    ASSERT_TRUE((*watch)->watch(spelled, root, {}));
    folder.make_file("thesis/main.tex", "changed again");
    EXPECT_TRUE(reports.none());
}

TEST(FileWatch, reports_files_made_and_removed_beside_the_watched_ones_but_not_its_own_temporaries)
{
    TestFolder folder;
    auto const root = fs::canonical(folder.make_dir("thesis"));
    folder.make_file("thesis/main.tex", "main");
    folder.make_file("thesis/chapters/one.tex", "one");
    folder.make_file("thesis/chapters/old.tex", "old");
    Reports reports;
    auto watch = FileWatch::start(reports.report());
    ASSERT_TRUE(watch);
    ASSERT_TRUE((*watch)->watch(root.string(), root, { "main.tex", "chapters/one.tex" }));

    folder.make_file("thesis/chapters/two.tex", "two");
    EXPECT_EQ(reports.next().second, std::vector<std::string> { "chapters/two.tex" });
    fs::remove(root / "chapters/old.tex");
    EXPECT_EQ(reports.next().second, std::vector<std::string> { "chapters/old.tex" });
    fs::create_directory(root / "figures");
    EXPECT_EQ(reports.next().second, std::vector<std::string> { "figures" });

    // Every save of our own writes a temporary beside the file and renames it over the file.
    folder.make_file("thesis/" + std::string(temporary_prefix) + "0123456789abcdef", "new main");
    fs::rename(root / (std::string(temporary_prefix) + "0123456789abcdef"), root / "main.tex");
    EXPECT_EQ(reports.next().second, std::vector<std::string> { "main.tex" });
}

TEST(FileWatch, a_removed_folder_reports_its_files_and_a_path_out_of_the_root_is_refused)
{
    TestFolder folder;
    auto const root = fs::canonical(folder.make_dir("paper"));
    folder.make_file("paper/sections/intro.tex", "intro");
    folder.make_file("outside.tex", "secret");
    Reports reports;
    auto watch = FileWatch::start(reports.report());
    ASSERT_TRUE(watch);

    auto const refused = (*watch)->watch(root.string(), root, { "sections/intro.tex", "../outside.tex" });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "path escapes the project root");

    ASSERT_TRUE((*watch)->watch(root.string(), root, { "sections/intro.tex", "sections/missing.tex", "gone/x.tex" }));
    fs::remove_all(root / "sections");
    auto const [reported_root, paths] = reports.next();
    EXPECT_EQ(reported_root, root.string());
    EXPECT_EQ(paths, (std::vector<std::string> { "sections/intro.tex", "sections/missing.tex" }));
}
