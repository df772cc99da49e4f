/*
 * Tests the file layer on a real scratch folder named by process id. Reads must fail with exact
 * error texts for missing files, folders, binary, Latin-1 and NUL bytes, an oversized file and a
 * FIFO, and must return UTF-8 text with CRLF unchanged. Writes are checked for replacement, kept
 * mode, created parents and no leftover temporary file. The in-root variants are checked against a
 * folder swapped for a link after resolution.
 */
#include "base/confine.h"
#include "fs/files.h"
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fenk;
using namespace fenk::engine;
namespace fs = std::filesystem;

namespace {

struct Folder {
    // This path is not canonicalised here; the race test canonicalises it itself before building a
    // root.
    fs::path path = fs::temp_directory_path() / ("fenk-files-" + std::to_string(::getpid()));
    Folder()
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    fs::path write(std::string const& name, std::string const& bytes) const
    {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

std::string slurp(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

}

TEST(ReadTextFile, never_succeeds_without_text)
{
    Folder const folder;
    ::mkfifo((folder.path / "pipe").c_str(), 0600);
    struct Case {
        fs::path path;
        std::string error;
    };
    // The lone 0xE9 byte is invalid UTF-8, and big.tex is one byte over read_limit, the smallest
    // size that is refused.
    Case const cases[] = {
        { folder.path / "missing.tex", "file not found" },
        { folder.path, "path is a folder" },
        { folder.write("binary.bin", std::string("\x89PNG\r\n\x1a\n", 8)), "file is not a text file" },
        { folder.write("latin1.tex", "caf\xe9"), "file is not a text file" },
        { folder.write("nul.tex", std::string("a\0b", 3)), "file is not a text file" },
        { folder.write("big.tex", std::string(read_limit + 1, 'a')), "file is too large to open (limit 10 MiB)" },
        { folder.path / "pipe", "file is not a text file" },
    };
    for (auto const& c : cases) {
        auto const content = read_text_file(c.path);
        ASSERT_FALSE(content) << c.path;
        EXPECT_EQ(content.error().text, c.error) << c.path;
    }
    auto const text = read_text_file(folder.write("ok.tex", "Grüße\r\n"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Grüße\r\n");
}

TEST(WriteFileAtomically, replaces_the_whole_file_and_leaves_no_temporary_behind)
{
    Folder const folder;
    auto const target = folder.write("main.tex", "old content that is longer");
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(write_file_atomically(target, "new\r\n"));
    EXPECT_EQ(slurp(target), "new\r\n");
    struct stat status { };
    ::stat(target.c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    // Both "a" and "a/b" are missing, so the write must create two folder levels.
    ASSERT_TRUE(write_file_atomically(folder.path / "a" / "b" / "new.tex", ""));
    EXPECT_TRUE(fs::is_regular_file(folder.path / "a" / "b" / "new.tex"));

    // "a" exists as a folder since the previous write.
    auto const refused = write_file_atomically(folder.path / "a", "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "path is a folder");

    // Any name below the folder that starts with temporary_prefix would be a temporary file left
    // behind by a write.
    for (auto const& entry : fs::recursive_directory_iterator(folder.path))
        EXPECT_FALSE(entry.path().filename().string().starts_with(temporary_prefix)) << entry.path();
}

// The race: the root check passes, then a folder on the way is swapped for a link leading out, then the access.
TEST(FilesInRoot, a_folder_swapped_for_a_link_after_the_check_leads_nowhere)
{
    Folder const folder;
    auto const base = fs::canonical(folder.path);
    auto const root = base / "project";
    fs::create_directories(root / "sections");
    fs::create_directories(base / "outside");
    folder.write("project/sections/intro.tex", "intro");
    folder.write("outside/intro.tex", "secret");
    // Both targets are resolved while "sections" is still a real folder, so the later calls use
    // paths that passed the check.
    auto const read_target = resolve_in_root(root, "sections/intro.tex", MustExist::Yes);
    auto const write_target = resolve_in_root(root, "sections/deeper/new.tex", MustExist::No);
    ASSERT_TRUE(read_target && write_target);
    EXPECT_EQ(*read_text_file_in_root(root, *read_target), "intro");

    // Renaming sets the real folder aside and frees its name for a link to the outside folder.
    fs::rename(root / "sections", root / "sections-before");
    fs::create_directory_symlink(base / "outside", root / "sections");
    auto const read = read_text_file_in_root(root, *read_target);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, "path escapes the project root");
    // Writes must fail both for the existing file and for a target whose missing "deeper" folder
    // would be created through the link.
    for (auto const* target : { &*read_target, &*write_target }) {
        auto const written = write_file_in_root(root, *target, "planted");
        ASSERT_FALSE(written) << *target;
        EXPECT_EQ(written.error().text, "path escapes the project root");
    }
    EXPECT_EQ(slurp(base / "outside" / "intro.tex"), "secret");
    // No folder was created outside the root on the way to the write target.
    EXPECT_FALSE(fs::exists(base / "outside" / "deeper"));

    fs::remove(root / "sections");
    // With the link gone, "sections" is created afresh together with "deeper".
    ASSERT_TRUE(write_file_in_root(root, *write_target, "new"));
    EXPECT_EQ(slurp(root / "sections" / "deeper" / "new.tex"), "new");
    // "sections" is now a folder, so writing to it as a file is refused.
    EXPECT_EQ(write_file_in_root(root, root / "sections", "x").error().text, "path is a folder");
}

TEST(IsEditable, follows_the_extension_list_and_the_size_limit)
{
    EXPECT_TRUE(is_editable("main.TEX", 10));
    EXPECT_TRUE(is_editable("refs.bib", editable_limit));
    EXPECT_FALSE(is_editable("refs.bib", editable_limit + 1));
    EXPECT_TRUE(is_editable("Makefile", 1));
    EXPECT_TRUE(is_editable("README", 1));
    // Exact names are case-sensitive even though extensions are not.
    EXPECT_FALSE(is_editable("readme", 1));
    EXPECT_FALSE(is_editable("figure.pdf", 1));
    // ".tex" has its dot at position 0 and "tex" has none, so neither has an extension.
    EXPECT_FALSE(is_editable(".tex", 1));
    EXPECT_FALSE(is_editable("tex", 1));
}

TEST(IsInsideGitFolder, catches_git_in_any_letter_case_below_the_root)
{
    EXPECT_TRUE(is_inside_git_folder("/r/.git/hooks/pre-commit", "/r"));
    EXPECT_TRUE(is_inside_git_folder("/r/sub/.GIT/config", "/r"));
    EXPECT_FALSE(is_inside_git_folder("/r/.gitignore", "/r"));
    EXPECT_FALSE(is_inside_git_folder("/home/.git/r/main.tex", "/home/.git/r"));
}
