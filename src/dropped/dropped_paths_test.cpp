/*
 * Tests that host_read_dropped_file reads a file only when DroppedPaths::record saw its path.
 * Other spellings of that file are accepted, and the byte limit is exact. A link that takes the
 * file's place after the drop is refused, and the set is emptied once full. Each test works in a
 * fresh folder from TempFolder, records a drop, then checks the error text of each read.
 */
#include "dropped/dropped_paths.h"
#include <fstream>
#include <gtest/gtest.h>

using namespace fenk;
namespace fs = std::filesystem;

namespace {

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/fenk-dropped-XXXXXX";
        // Canonical so the folder's own path holds no link; the only links the tests meet are the
        // ones they create.
        path = fs::canonical(::mkdtemp(pattern));
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path write(std::string const& name, std::size_t size)
    {
        // The temporary stream is closed at the end of this statement, so the file has its full
        // size before write returns.
        std::ofstream(path / name, std::ios::binary) << std::string(size, 'x');
        return path / name;
    }
};

// "(bytes)" stands for success, so success and each error text can be checked with one EXPECT_EQ.
std::string error_of(Result<RawBytes> const& result) { return result ? "(bytes)" : result.error().text; }

}

TEST(DroppedPaths, reads_dropped_files_by_any_spelling_and_refuses_the_rest)
{
    TempFolder folder;
    auto const file = folder.write("refs.bib", 12);
    auto const other = folder.write("other.bib", 3);
    fs::create_directory(folder.path / "sub");
    DroppedPaths dropped;
    // A folder is recorded too, so reading it shows the type check rather than the drop check.
    dropped.record({ file, folder.path / "sub" });

    auto read = host_read_dropped_file(dropped, file.string());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bytes.size(), 12u);
    // "sub/../refs.bib" and a doubled slash name the same file as the recorded path and are
    // accepted, so matching is not by the text as given.
    EXPECT_TRUE(host_read_dropped_file(dropped, (folder.path / "sub" / ".." / "refs.bib").string()));
    EXPECT_TRUE(host_read_dropped_file(dropped, folder.path.string() + "//refs.bib"));

    EXPECT_EQ(error_of(host_read_dropped_file(dropped, other.string())), "path was not dropped on the window");
    // missing.bib was never dropped, yet the answer is "file not found": a missing file is
    // reported before membership is checked.
    EXPECT_EQ(error_of(host_read_dropped_file(dropped, (folder.path / "missing.bib").string())), "file not found");
    EXPECT_EQ(error_of(host_read_dropped_file(dropped, (folder.path / "sub").string())),
        "file is not readable as a dropped import");
    // A dropped path whose file is gone gives "file not found".
    fs::remove(file);
    EXPECT_EQ(error_of(host_read_dropped_file(dropped, file.string())), "file not found");
}

TEST(DroppedPaths, reads_exactly_the_size_limit_and_not_a_byte_more)
{
    TempFolder folder;
    auto const fits = folder.write("fits.ris", DroppedPaths::largest_readable_file);
    // 5,000,000 bytes are read; 5,000,001 get the same refusal as a folder.
    auto const too_big = folder.write("big.ris", DroppedPaths::largest_readable_file + 1);
    DroppedPaths dropped;
    dropped.record({ fits, too_big });
    EXPECT_TRUE(host_read_dropped_file(dropped, fits.string()));
    EXPECT_EQ(error_of(host_read_dropped_file(dropped, too_big.string())), "file is not readable as a dropped import");
}

TEST(DroppedPaths, does_not_follow_a_link_that_replaced_the_dropped_file)
{
    TempFolder folder;
    auto const file = folder.write("refs.bib", 4);
    auto const secret = folder.write("secret.txt", 9);
    DroppedPaths dropped;
    dropped.record({ file });
    fs::remove(file);
    // The canonical form recorded at drop time was the file itself; the path now resolves to
    // secret.txt, so the read is refused.
    fs::create_symlink(secret, file);
    EXPECT_EQ(error_of(host_read_dropped_file(dropped, file.string())), "file is not readable as a dropped import");
}

TEST(DroppedPaths, reads_a_file_that_came_after_the_drop_only_where_no_link_leads_to_it)
{
    TempFolder folder;
    auto const secret = folder.write("secret.txt", 9);
    auto const linked = folder.path / "linked.bib";
    auto const plain = folder.path / "plain.bib";
    fs::create_directory(folder.path / "real");
    DroppedPaths dropped;
    // None of these exist at drop time, so only the reported forms are recorded.
    dropped.record({ linked, plain, folder.path / "moved" / "refs.bib" }); // Nothing resolves yet.

    fs::create_symlink(secret, linked);
    EXPECT_EQ(error_of(host_read_dropped_file(dropped, linked.string())), "file is not readable as a dropped import");
    folder.write("plain.bib", 5);
    // A plain file that appears later at a dropped path is read, since no link lies on its way.
    EXPECT_EQ(error_of(host_read_dropped_file(dropped, plain.string())), "(bytes)");
    // A link put in place of a folder on the way counts as well.
    folder.write("real/refs.bib", 2);
    // "moved" becomes a link to a folder, so the file's path now passes through a link and is
    // refused.
    fs::create_directory_symlink(folder.path / "real", folder.path / "moved");
    EXPECT_EQ(error_of(host_read_dropped_file(dropped, (folder.path / "moved" / "refs.bib").string())),
        "file is not readable as a dropped import");
}

TEST(DroppedPaths, forgets_every_earlier_drop_once_the_set_is_full)
{
    TempFolder folder;
    auto const early = folder.write("early.bib", 1);
    DroppedPaths dropped;
    dropped.record({ early });
    std::vector<fs::path> many;
    // Adds reset_threshold minus size() distinct paths that never resolve, so the set holds
    // exactly reset_threshold afterwards.
    for (std::size_t i = dropped.size(); i < DroppedPaths::reset_threshold; ++i)
        many.push_back("/nonexistent/" + std::to_string(i));
    dropped.record(many); // Reaches the threshold: not emptied yet, the check runs before a drop.
    EXPECT_TRUE(dropped.contains(early));
    // Even an empty drop empties a set already holding reset_threshold paths.
    dropped.record({});
    EXPECT_FALSE(dropped.contains(early));
    EXPECT_EQ(error_of(host_read_dropped_file(dropped, early.string())), "path was not dropped on the window");
}
