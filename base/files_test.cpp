#include "base/files.h"
#include "base/unique_fd.h"
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace fenk;
namespace fs = std::filesystem;

TEST(WriteAll, writes_every_byte)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd const reader(ends[0]);
    UniqueFd const writer(ends[1]);
    std::string const content(4000, 'x');
    ASSERT_TRUE(write_all(writer.get(), content, "cannot write"));
    std::string read_back(content.size() + 1, '\0');
    EXPECT_EQ(::read(reader.get(), read_back.data(), read_back.size()), static_cast<ssize_t>(content.size()));
    EXPECT_EQ(read_back.substr(0, content.size()), content);
}

TEST(WriteAll, names_what_failed_before_the_system_message)
{
    auto const written = write_all(-1, "text", "cannot write notes.txt");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, "cannot write notes.txt: Bad file descriptor (os error 9)");
}

namespace {

struct Folder {
    fs::path path = fs::temp_directory_path() / ("fenk-base-files-" + std::to_string(::getpid()));
    Folder()
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    bool holds_a_temporary() const
    {
        for (auto const& entry : fs::directory_iterator(path))
            if (entry.path().filename().string().starts_with(temporary_prefix))
                return true;
        return false;
    }
};

}

TEST(ReadFile, reads_every_byte_or_names_what_failed)
{
    Folder const folder;
    std::string const content = std::string(100000, 'x') + std::string("\0\xff", 2);
    std::ofstream(folder.path / "data", std::ios::binary) << content;
    auto const read = read_file(folder.path / "data", "cannot read data");
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, content);

    auto const missing = read_file(folder.path / "missing", "cannot read missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "cannot read missing: No such file or directory (os error 2)");
    EXPECT_EQ(missing.error().os_code, ENOENT);
}

TEST(WriteFileAtomically, replaces_keeping_the_mode_or_keeps_what_is_there)
{
    Folder const folder;
    auto const target = folder.path / "main.tex";
    ASSERT_TRUE(write_file_atomically(target, "first", "cannot write file"));
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(write_file_atomically(target, "second", "cannot write file"));
    EXPECT_EQ(*read_file(target, "read"), "second");
    struct stat status { };
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    auto const kept = write_file_atomically(target, "third", "cannot write file", Existing::Keep);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().kind, ErrorKind::Conflict);
    EXPECT_EQ(*read_file(target, "read"), "second");
    ASSERT_TRUE(write_file_atomically(folder.path / "new.tex", "new", "cannot write file", Existing::Keep));
    EXPECT_EQ(*read_file(folder.path / "new.tex", "read"), "new");

    auto const no_folder = write_file_atomically(folder.path / "missing" / "a.tex", "x", "cannot write file");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().text, "cannot write file: No such file or directory (os error 2)");
    EXPECT_FALSE(folder.holds_a_temporary());
}
