/*
 * Tests the trash code against real folders: percent escaping of record paths, the files/ and
 * info/ layout with its private mode, numbering when names clash, taking an entry through an
 * already opened folder, the checks and event of project_trash, and the per-volume trash on a
 * second device when one is writable.
 */
#include "base/unique_fd.h"
#include "host/fake/fake_host.h"
#include "lib/test_support/test_folder.h"
#include "project/project_roots.h"
#include "project/trash.h"
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace fenk;
namespace fs = std::filesystem;

TEST(TrashInfoEscape, escapes_every_byte_outside_the_unreserved_set_but_slashes)
{
    // The space and "%" are escaped; letters, digits, "/" and "." stay.
    EXPECT_EQ(trash_info_escape("/home/u/My Paper/a%b.tex"), "/home/u/My%20Paper/a%25b.tex");
    // Escaping works byte by byte with upper-case hex: each byte of a multi-byte character gets
    // its own escape, and the newline is escaped, so it cannot start a new line in the record.
    EXPECT_EQ(trash_info_escape("caf\xC3\xA9\n[x]"), "caf%C3%A9%0A%5Bx%5D");
}

TEST(MoveToTrash, leaves_the_entry_in_files_and_its_record_in_info)
{
    TestFolder folder;
    auto const home_trash = folder.path() / "data" / "Trash";
    // The folder is canonicalized because the record stores the path exactly as given, and the
    // check below escapes that same path.
    auto const doomed = fs::canonical(folder.make_dir("paper")) / "old notes.tex";
    folder.make_file("paper/old notes.tex", "draft");

    auto trashed = move_to_trash(doomed, home_trash);
    ASSERT_TRUE(trashed) << trashed.error().text;
    EXPECT_EQ(trashed->trash_dir, home_trash);
    EXPECT_EQ(trashed->name, "old notes.tex");
    EXPECT_FALSE(fs::exists(doomed));
    EXPECT_EQ(read_text(home_trash / "files" / "old notes.tex"), "draft");

    auto const record = read_text(home_trash / "info" / "old notes.tex.trashinfo");
    // The home trash record holds the absolute path, since its place has an empty top.
    std::string const head = "[Trash Info]\nPath=" + trash_info_escape(doomed.string()) + "\nDeletionDate=";
    ASSERT_EQ(record.substr(0, head.size()), head);
    // Only the date's length is checked, as the time varies: the format gives 19 characters, and
    // the sample string stands for that length plus the newline.
    EXPECT_EQ(record.size(), head.size() + std::string("2026-01-02T03:04:05\n").size());

    struct stat info;
    ASSERT_EQ(::stat(home_trash.c_str(), &info), 0);
    // make_private_folder creates the trash folder with mode 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(MoveToTrash, gives_clashing_names_a_number_and_keeps_what_is_there)
{
    TestFolder folder;
    auto const home_trash = folder.path() / "Trash";
    // "a.tex" is taken by an existing record and "a.tex.2" by a stray entry in files/ with no
    // record. Traced: at n=1 creating the record fails with EEXIST; at n=2 the record is created,
    // the rename fails with EEXIST and the record is removed; n=3 succeeds.
    folder.make_file("Trash/info/a.tex.trashinfo", "earlier record");
    folder.make_file("Trash/files/a.tex.2", "stray entry");
    auto const paper = fs::canonical(folder.make_dir("paper"));
    folder.make_file("paper/a.tex", "new");
    folder.make_file("paper/figs/plot.pdf", "pdf");

    auto first = move_to_trash(paper / "a.tex", home_trash);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(first->name, "a.tex.3");
    EXPECT_EQ(read_text(home_trash / "files" / "a.tex.3"), "new");
    EXPECT_TRUE(fs::exists(home_trash / "info" / "a.tex.3.trashinfo"));
    EXPECT_FALSE(fs::exists(home_trash / "info" / "a.tex.2.trashinfo")) << "the record of a failed claim is removed";
    EXPECT_EQ(read_text(home_trash / "info" / "a.tex.trashinfo"), "earlier record");
    EXPECT_EQ(read_text(home_trash / "files" / "a.tex.2"), "stray entry");

    // A folder moves whole, with its contents.
    auto folder_entry = move_to_trash(paper / "figs", home_trash);
    ASSERT_TRUE(folder_entry) << folder_entry.error().text;
    EXPECT_EQ(read_text(home_trash / "files" / "figs" / "plot.pdf"), "pdf");
}

TEST(MoveToTrash, takes_the_entry_from_the_open_folder_even_after_it_was_swapped_for_a_link)
{
    TestFolder folder;
    auto const home_trash = folder.path() / "Trash";
    auto const paper = fs::canonical(folder.make_dir("paper"));
    folder.make_file("paper/figs/plot.pdf", "inside");
    folder.make_file("outside/plot.pdf", "outside");
    // The descriptor is opened before figs is renamed and replaced by a link to outside; the entry
    // is taken relative to it, so the file in the real folder is trashed and the one outside
    // stays.
    UniqueFd const figs(::open((paper / "figs").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(figs);
    fs::rename(paper / "figs", paper / "figs-before");
    fs::create_directory_symlink(folder.path() / "outside", paper / "figs");

    auto trashed = move_to_trash_at(figs.get(), paper / "figs" / "plot.pdf", home_trash);
    ASSERT_TRUE(trashed) << trashed.error().text;
    EXPECT_EQ(read_text(home_trash / "files" / "plot.pdf"), "inside");
    EXPECT_EQ(read_text(folder.path() / "outside" / "plot.pdf"), "outside");
}

TEST(ProjectTrash, trashes_inside_open_roots_and_tells_the_views)
{
    TestFolder folder;
    auto const root = fs::canonical(folder.make_dir("paper"));
    folder.make_file("paper/figs/plot.pdf");
    folder.make_file("paper/main.tex");
    ProjectRoots roots(folder.path() / "project-roots.json");
    roots.remember(root);
    FakeHost host;
    auto const previous = std::getenv("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);

    // The root given with a trailing slash is open as given, and the event below carries that
    // spelling.
    auto trashed = project_trash(roots, host, root.string() + "/", "figs");
    ASSERT_TRUE(trashed) << trashed.error().text;
    EXPECT_FALSE(fs::exists(root / "figs"));
    EXPECT_TRUE(fs::exists(folder.path() / "data/Trash/files/figs/plot.pdf"));

    struct Case {
        std::string root, rel_path, error;
    };
    // After the first trash "figs" is gone; ".." leaves the root; three spellings name the root
    // itself; and the data folder was never opened.
    Case const cases[] = {
        { root.string(), "figs", "file not found" },
        { root.string(), "../outside", "path escapes the project root" },
        { root.string(), "", "cannot move the project folder itself to the trash" },
        { root.string(), ".", "cannot move the project folder itself to the trash" },
        { root.string(), "figs/..", "cannot move the project folder itself to the trash" },
        { (folder.path() / "data").string(), "Trash", "project root is not open" },
    };
    for (auto const& c : cases) {
        auto failed = project_trash(roots, host, c.root, c.rel_path);
        ASSERT_FALSE(failed) << c.rel_path;
        EXPECT_EQ(failed.error().text, c.error);
    }
    if (previous)
        ::setenv("XDG_DATA_HOME", previous, 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(fs::exists(root / "main.tex"));

    auto const events = host.events();
    // Only the successful trash sent an event; none of the refused calls did.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload,
        (nlohmann::json { { "root", root.string() + "/" }, { "reason", "project-trash" }, { "paths", { "figs" } } }));
}

TEST(MoveToTrash, uses_the_volumes_own_trash_with_a_relative_record_on_another_device)
{
    TestFolder folder;
    fs::path const volume = "/dev/shm";
    struct stat here, there;
    // Needs /dev/shm to be writable and on a different device from the temporary folder; otherwise
    // the test is skipped.
    if (::stat(folder.path().c_str(), &here) != 0 || ::stat(volume.c_str(), &there) != 0 || here.st_dev == there.st_dev
        || ::access(volume.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no second writable volume";
    auto const volume_trash = volume / (".Trash-" + std::to_string(::getuid()));
    // Recorded so that cleanup removes the volume trash only when this test created it.
    bool const made_trash = !fs::exists(volume_trash);
    auto const paper = volume / ("fenk-trash-test-" + std::to_string(::getpid()));
    fs::create_directories(paper);
    std::ofstream(paper / "a.tex") << "x";

    // The home trash lies on the temporary folder's device, not the file's, so move_to_trash falls
    // back to the volume's own .Trash-uid.
    auto trashed = move_to_trash(paper / "a.tex", folder.path() / "Trash");
    // The test folder on the volume is removed before the assertions, so a failing assertion does
    // not leave it behind.
    fs::remove_all(paper);
    ASSERT_TRUE(trashed) << trashed.error().text;
    EXPECT_EQ(trashed->trash_dir, volume_trash);
    auto const record = read_text(volume_trash / "info" / (trashed->name + ".trashinfo"));
    // The record's path is relative to the volume's top, with no leading slash.
    EXPECT_NE(record.find("\nPath=" + paper.filename().string() + "/a.tex\n"), std::string::npos) << record;
    EXPECT_TRUE(fs::exists(volume_trash / "files" / trashed->name));
    if (made_trash)
        fs::remove_all(volume_trash);
    else {
        fs::remove(volume_trash / "files" / trashed->name);
        fs::remove(volume_trash / "info" / (trashed->name + ".trashinfo"));
    }
}
