#include "lib/test_support/test_folder.h"
#include "versions/empty_folders.h"
#include <gtest/gtest.h>

using namespace fenk;
namespace fs = std::filesystem;

TEST(EmptyFolders, lists_empty_folders_outside_the_left_out_ones)
{
    TestFolder folder;
    auto const root = folder.make_dir("paper");
    for (auto const* empty : { "figures", "notes/old", "with blank /# hash", "build/x", "src/node_modules/y",
             ".git/refs", "chapters/out/z" })
        fs::create_directories(root / empty);
    folder.make_file("paper/chapters/one.tex", "x");
    folder.make_file("elsewhere/empty/.keep", "");
    fs::create_directories(folder.path() / "elsewhere/nothing");
    fs::create_directory_symlink(folder.path() / "elsewhere", root / "link");

    EXPECT_EQ(empty_folders(root), (std::vector<std::string> { "figures", "notes/old", "with blank /# hash" }));
}

TEST(EmptyFolders, reads_back_the_record_it_writes)
{
    struct Case {
        std::vector<std::string> folders;
        std::string_view record;
    };
    Case const cases[] = {
        { {}, "Empty folders: none" },
        { { "figures", "a b /# c " }, "Empty folders:\nfigures\na b /# c " },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(empty_folders_record(c.folders), c.record);
        auto const message = "Label\n\nEmpty folders: none\n\n" + std::string(c.record) + "\n";
        EXPECT_EQ(read_empty_folders_record(message), c.folders) << c.record;
    }
    for (std::string_view without : { "Auto-saved version\n", "Label\n\nEmpty folders: some\n" })
        EXPECT_EQ(read_empty_folders_record(without), std::nullopt) << without;
}
