/*
 * Builds a throwaway tree with links pointing inside and outside a root. It then checks four
 * things: anchored opens accept only link-free paths below the root; refusals and missing files
 * map to the expected texts and kinds; missing folders are made without passing through a link;
 * and writes through an already opened folder still land there after its path is swapped for a
 * link.
 */
#include "base/beneath.h"
#include "base/confine.h"
#include "base/files.h"
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fenk;
namespace fs = std::filesystem;

namespace {

// root/ with a/b.tex, a link "inner" to a, a link "out" to a folder beside the root; outside/secret.txt.
struct Layout {
    // The process id keeps concurrent runs apart. The canonical temp folder matters because
    // open_anchor refuses a link anywhere on the root's own path.
    fs::path base = fs::canonical(fs::temp_directory_path()) / ("fenk-beneath-" + std::to_string(::getpid()));
    fs::path root = base / "root";
    Layout()
    {
        // Clears whatever an earlier run that ended early may have left behind.
        fs::remove_all(base);
        fs::create_directories(root / "a");
        fs::create_directories(base / "outside");
        std::ofstream(root / "a" / "b.tex") << "inside";
        std::ofstream(base / "outside" / "secret.txt") << "secret";
        fs::create_directory_symlink(root / "a", root / "inner");
        fs::create_directory_symlink(base / "outside", root / "out");
    }
    ~Layout() { fs::remove_all(base); }
};

std::string slurp(int fd)
{
    // Reads at most 64 bytes from offset 0, which is enough for the short test texts; a failed
    // read gives an empty text.
    std::string text(64, '\0');
    auto const count = ::pread(fd, text.data(), text.size(), 0);
    text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return text;
}

}

TEST(OpenBeneath, opens_only_link_free_paths_below_the_folder)
{
    Layout const layout;
    auto anchor = open_anchor(layout.root, "cannot open root");
    ASSERT_TRUE(anchor) << anchor.error().text;

    auto const inside = open_beneath(anchor->get(), "a/b.tex", O_RDONLY, "cannot open");
    ASSERT_TRUE(inside) << inside.error().text;
    EXPECT_EQ(slurp(inside->get()), "inside");
    // An empty relative path opens the anchor folder itself.
    EXPECT_TRUE(open_beneath(anchor->get(), "", O_RDONLY | O_DIRECTORY, "cannot open"));

    // A link is refused even when it stays inside: callers pass canonical paths, so one found here was swapped in.
    for (auto const* refused :
        { "inner/b.tex", "out/secret.txt", "out", "../outside/secret.txt", "a/../../root", "/etc/passwd" }) {
        // Links inside and out, climbing with "..", and an absolute path all end as the same
        // Denied error.
        auto const opened = open_beneath(anchor->get(), refused, O_RDONLY, "cannot open");
        ASSERT_FALSE(opened) << refused;
        EXPECT_EQ(opened.error().text, "path escapes the project root") << refused;
        EXPECT_EQ(opened.error().kind, ErrorKind::Denied) << refused;
    }
    auto const missing = open_beneath(anchor->get(), "a/missing.tex", O_RDONLY, "cannot open a/missing.tex");
    // The text is `what`, followed by the system message and the errno number.
    EXPECT_EQ(missing.error().text, "cannot open a/missing.tex: No such file or directory (os error 2)");
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);

    auto const through_link = open_anchor(layout.root / "inner", "cannot open root");
    EXPECT_EQ(through_link.error().text, "path escapes the project root");
}

TEST(MakeFoldersBeneath, makes_missing_folders_and_stops_at_a_link)
{
    Layout const layout;
    auto anchor = open_anchor(layout.root, "cannot open root");
    ASSERT_TRUE(anchor) << anchor.error().text;

    auto const made = make_folders_beneath(anchor->get(), "new/deeper", "cannot create folder");
    ASSERT_TRUE(made) << made.error().text;
    EXPECT_TRUE(fs::is_directory(layout.root / "new" / "deeper"));
    // A folder that already exists is opened rather than reported as an error.
    EXPECT_TRUE(make_folders_beneath(anchor->get(), "a", "cannot create folder"));

    // "out" already exists as a link, so mkdirat reports EEXIST and the open that follows refuses
    // it before "planted" can be made.
    auto const refused = make_folders_beneath(anchor->get(), "out/planted", "cannot create folder");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "path escapes the project root");
    EXPECT_FALSE(fs::exists(layout.base / "outside" / "planted"));
}

// The fault this guards against: a folder checked as inside, then swapped for a link before the write.
TEST(WriteFileAtomicallyAt, writes_into_the_folder_that_was_opened_even_after_a_swap)
{
    Layout const layout;
    auto anchor = open_anchor(layout.root, "cannot open root");
    ASSERT_TRUE(anchor);
    auto folder = open_beneath(anchor->get(), "a", O_RDONLY | O_DIRECTORY, "cannot open a");
    ASSERT_TRUE(folder);
    // After the swap, the path "a" leads outside, while the held descriptor still names the moved
    // folder.
    fs::rename(layout.root / "a", layout.root / "a-moved");
    fs::create_directory_symlink(layout.base / "outside", layout.root / "a");

    // The write must land in a-moved and leave the outside file untouched.
    ASSERT_TRUE(write_file_atomically_at(folder->get(), "secret.txt", "written", "cannot write"));
    EXPECT_EQ(slurp(open_beneath(anchor->get(), "a-moved/secret.txt", O_RDONLY, "cannot open")->get()), "written");
    std::ifstream outside(layout.base / "outside" / "secret.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside), {}), "secret");
    // Opening through the planted link from the anchor stays refused.
    EXPECT_FALSE(open_beneath(anchor->get(), "a/secret.txt", O_RDONLY, "cannot open"));

    // A link at the name itself is replaced, never followed.
    fs::create_symlink(layout.base / "outside" / "secret.txt", layout.root / "a-moved" / "link.txt");
    ASSERT_TRUE(write_file_atomically_at(folder->get(), "link.txt", "new", "cannot write"));
    EXPECT_FALSE(fs::is_symlink(layout.root / "a-moved" / "link.txt"));
    std::ifstream still(layout.base / "outside" / "secret.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(still), {}), "secret");
}
