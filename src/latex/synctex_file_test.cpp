/*
 * Tests project_read_synctex and synctex_path with a fixture that keeps a data folder and a
 * project folder remembered as an open root. place writes bytes at the SyncTeX path of a main
 * file, making its build folder, and read calls the function for the same pair. The cases cover
 * where the file is looked for, its base64 content and time, the size cap, other kinds of entry at
 * the path, and both errors.
 */
#include "base/base64.h"
#include "latex/latex_build.h"
#include "latex/latex_test_support.h"
#include "latex/synctex_file.h"
#include "project/project_roots.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace fenk;

namespace {

struct SynctexFixture {
    TestFolder folder;
    std::filesystem::path data = folder.path() / "data";
    std::filesystem::path project = folder.make_dir("project");
    // The roots are kept in a file inside the temporary folder, so the test leaves nothing behind.
    ProjectRoots roots { folder.path() / "project-roots.json" };
    SynctexFixture() { roots.remember(std::filesystem::canonical(project)); }

    std::filesystem::path file(std::string const& rel_path = "main.tex") const
    {
        return synctex_path(data, project.string(), rel_path);
    }
    std::filesystem::path place(std::string const& content, std::string const& rel_path = "main.tex") const
    {
        auto const path = file(rel_path);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    Result<std::optional<SynctexFile>> read(std::string const& rel_path = "main.tex") const
    {
        return project_read_synctex(roots, data, project.string(), rel_path);
    }
};

}

TEST(ProjectReadSynctex, finds_the_file_by_the_build_folder_of_the_pair)
{
    SynctexFixture f;
    EXPECT_EQ(f.file("chapters/paper.tex"),
        f.data / "latex-builds" / build_dir_id(f.project.string(), "chapters/paper.tex") / "paper.synctex.gz");
    // The bytes come back unchanged in base64; their content is not checked.
    auto const path = f.place("\x1f\x8b gz");
    // UTIME_OMIT leaves the access time alone; the second entry sets the modification time, whose
    // 123999999 ns must truncate to 123 ms, not round up.
    struct timespec const times[2] = { { 0, UTIME_OMIT }, { 1'700'000'000, 123'999'999 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    auto const found = f.read();
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->gz_base64, base64_encode("\x1f\x8b gz"));
    EXPECT_EQ((*found)->mtime_ms, 1'700'000'000'123.0);
    // Another spelling of the main file names another build folder.
    EXPECT_EQ(f.read("./main.tex")->has_value(), false);
}

TEST(ProjectReadSynctex, answers_null_for_anything_wrong_with_the_file)
{
    SynctexFixture f;
    EXPECT_EQ(f.read()->has_value(), false); // never compiled
    // An empty file still counts as a file and gives an empty string.
    auto const path = f.place("");
    auto const empty = f.read();
    ASSERT_TRUE(empty->has_value());
    EXPECT_EQ((*empty)->gz_base64, "");

    // The cap is inclusive: exactly MAX_PREVIEW_PDF_BYTES is read, one byte more gives nothing.
    std::filesystem::resize_file(path, MAX_PREVIEW_PDF_BYTES);
    EXPECT_TRUE(f.read()->has_value());
    std::filesystem::resize_file(path, MAX_PREVIEW_PDF_BYTES + 1);
    EXPECT_FALSE(f.read()->has_value());

    std::filesystem::remove(path);
    // A directory in place of the file also gives nothing.
    std::filesystem::create_directory(path);
    EXPECT_FALSE(f.read()->has_value());
}

TEST(ProjectReadSynctex, gives_zero_for_a_time_before_the_epoch)
{
    SynctexFixture f;
    auto const path = f.place("x");
    // Minus 86400 s is one day before the epoch, which must give 0.
    struct timespec const times[2] = { { 0, UTIME_OMIT }, { -86'400, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ((*f.read())->mtime_ms, 0.0);
}

TEST(ProjectReadSynctex, requires_an_open_root_and_a_data_folder)
{
    SynctexFixture f;
    TestFolder other;
    f.place("x");
    // Another folder was never remembered, so it is not open; an empty data path stands for an
    // unknown data folder.
    EXPECT_EQ(project_read_synctex(f.roots, f.data, other.path().string(), "main.tex").error().text,
        "project root is not open");
    EXPECT_EQ(project_read_synctex(f.roots, {}, f.project.string(), "main.tex").error().text,
        "cannot resolve app data dir: the application data folder is unknown");
}
