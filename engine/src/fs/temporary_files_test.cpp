/*
 * Checks that the sweep's entry limit counts folders as well as files and holds across folders.
 * Six temporary files sit in one subfolder, and `before` is set ahead of now, so every one of them
 * counts as left behind.
 */
#include "base/files.h"
#include "fs/temporary_files.h"
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fenk::engine;
namespace fs = std::filesystem;

TEST(RemoveLeftTemporaryFiles, visits_no_more_entries_than_its_limit_across_folders)
{
    auto const root = fs::temp_directory_path() / ("fenk-sweep-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "chapters");
    for (int index = 0; index < 6; ++index)
        std::ofstream(root / "chapters" / (std::string(fenk::temporary_prefix) + std::to_string(index))) << "left";
    auto const after_writes = std::chrono::system_clock::now() + std::chrono::seconds(1);

    // A limit of 0 visits no entry, so nothing goes.
    EXPECT_EQ(remove_left_temporary_files(root, after_writes, 0), 0u);
    // The folder is one entry of the four, so three files go.
    EXPECT_EQ(remove_left_temporary_files(root, after_writes, 4), 3u);
    // Without a limit, the three files still left go, which empties the folder.
    EXPECT_EQ(remove_left_temporary_files(root, after_writes), 3u);
    EXPECT_TRUE(fs::is_empty(root / "chapters"));
    fs::remove_all(root);
}
