/*
 * Tests read_tree and walk_tree against real folders built under the system's temporary directory.
 * Each test makes a Folder, whose constructor clears and recreates a directory named for the
 * process and whose destructor removes it. The test writes entries through the Folder, reads its
 * canonical root, and compares a depth-first listing of the result, in which "/" marks a folder
 * and "*" an editable file. The cases cover ordering and the entries left out, links inside and
 * outside the root, the node limit, and a descent a thousand levels deep.
 */
#include "fs/files.h"
#include "fs/tree.h"
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fenk::engine;
namespace fs = std::filesystem;

namespace {

struct Folder {
    // The process id keeps test processes that run at once apart; tests within one process share
    // this path, one after another.
    fs::path path = fs::temp_directory_path() / ("fenk-tree-" + std::to_string(::getpid()));
    Folder()
    {
        // Removing first clears what an earlier run left if it ended before its destructor ran.
        fs::remove_all(path);
        fs::create_directories(path / "root");
    }
    ~Folder() { fs::remove_all(path); }
    // Locations are compared as canonical texts, so the expected root is resolved the same way
    // read_tree's caller must resolve it.
    fs::path root() const { return fs::canonical(path / "root"); }
    // Relative to the Folder, not the root, so a test can also write beside the root, as
    // "outside/secret.tex".
    void write(fs::path const& relative, std::string const& bytes = "x") const
    {
        fs::create_directories((path / relative).parent_path());
        std::ofstream(path / relative, std::ios::binary) << bytes;
    }
};

// Depth first, as "path/" for a folder and "path" or "path*" (editable) for a file.
void flatten(std::vector<TreeNode> const& nodes, std::vector<std::string>& out)
{
    for (auto const& node : nodes) {
        // The folder check comes first, so a folder shows "/" whatever its editable flag holds.
        out.push_back(node.path + (node.is_folder ? "/" : node.editable ? "*" : ""));
        flatten(node.children, out);
    }
}

std::vector<std::string> listing(std::vector<TreeNode> const& nodes)
{
    std::vector<std::string> out;
    flatten(nodes, out);
    return out;
}

}

// Expected order: folders Chapters, empty, sub by case-insensitive name; then files, where "B.tex"
// precedes "b.tex" because a case tie falls back to bytes and 'B' is below 'b'.
TEST(ReadTree, lists_folders_first_by_name_and_leaves_out_git_and_our_temporary_files)
{
    Folder const folder;
    folder.write("root/b.tex");
    folder.write("root/B.tex");
    folder.write("root/a.PNG");
    folder.write("root/Makefile");
    folder.write("root/.fenk-tmp-0123");
    folder.write("root/.git/config");
    // Left out like ".git": the listing below has neither.
    folder.write("root/.GIT/HEAD");
    folder.write("root/sub/z.md");
    folder.write("root/Chapters/intro.tex");
    fs::create_directories(folder.path / "root" / "empty");
    folder.write("root/huge.tex");
    // One byte past editable_limit makes the file not editable, but only when sizes are read.
    fs::resize_file(folder.path / "root" / "huge.tex", editable_limit + 1);
    ::mkfifo((folder.path / "root" / "pipe").c_str(), 0600);

    // The pipe made above is not in the listing either.
    auto const tree = read_tree(folder.root());
    EXPECT_EQ(listing(tree),
        (std::vector<std::string> { "Chapters/", "Chapters/intro.tex*", "empty/", "sub/", "sub/z.md*", "a.PNG",
            "B.tex*", "b.tex*", "huge.tex", "Makefile*" }));
    // tree[0] is "Chapters": its location is the canonical root joined with its name.
    EXPECT_EQ(tree[0].location, (folder.root() / "Chapters").string());
    EXPECT_EQ(tree[0].children[0].location, (folder.root() / "Chapters" / "intro.tex").string());
    // Top-level index 6 is huge.tex, after Chapters, empty, sub, a.PNG, B.tex and b.tex.
    EXPECT_EQ(tree[6].size, editable_limit + 1);

    // Without the files' sizes the same nodes, a file editable by its name alone: a search checks what it reads.
    auto const named = read_tree(folder.root(), tree_node_limit, false);
    EXPECT_EQ(listing(named),
        (std::vector<std::string> { "Chapters/", "Chapters/intro.tex*", "empty/", "sub/", "sub/z.md*", "a.PNG",
            "B.tex*", "b.tex*", "huge.tex*", "Makefile*" }));
    // Without sizes, huge.tex keeps size 0 and is editable by its name.
    EXPECT_EQ(named[6].size, 0u);
}

TEST(ReadTree, follows_links_only_while_they_stay_inside_the_root)
{
    Folder const folder;
    folder.write("root/shared/refs.bib");
    folder.write("outside/secret.tex");
    // A link to a folder inside the root is entered and listed under the link's own name.
    fs::create_directory_symlink(folder.path / "root" / "shared", folder.path / "root" / "alias");
    fs::create_symlink(folder.path / "root" / "shared" / "refs.bib", folder.path / "root" / "refs.txt");
    // A relative link resolves against the link's folder; "image.png" is kept but not editable by
    // its name.
    fs::create_symlink("shared/refs.bib", folder.path / "root" / "image.png");
    // This link and the next three lead outside the root, nowhere, or to themselves: none of them
    // is listed.
    fs::create_directory_symlink(folder.path / "outside", folder.path / "root" / "out");
    fs::create_symlink(folder.path / "outside" / "secret.tex", folder.path / "root" / "secret.tex");
    fs::create_symlink(folder.path / "root" / "missing.tex", folder.path / "root" / "dangling.tex");
    fs::create_symlink("loop.tex", folder.path / "root" / "loop.tex");
    // Points from "shared" back to the root itself.
    fs::create_directory_symlink("..", folder.path / "root" / "shared" / "up");

    auto const tree = read_tree(folder.root());
    // "up" leads back to a folder on its own descent: listed, not entered again.
    EXPECT_EQ(listing(tree),
        (std::vector<std::string> { "alias/", "alias/up/", "alias/refs.bib*", "shared/", "shared/up/",
            "shared/refs.bib*", "image.png", "refs.txt*" }));
    // Index 0 is "alias", whose location is that of its target, "shared".
    EXPECT_EQ(tree[0].location, (folder.root() / "shared").string());
    // Index 1, since the folder "up" sorts before the file.
    EXPECT_EQ(tree[0].children[1].location, (folder.root() / "shared" / "refs.bib").string());
    // Index 3 is "refs.txt", located at the file it links to.
    EXPECT_EQ(tree[3].location, (folder.root() / "shared" / "refs.bib").string());
}

TEST(ReadTree, keeps_the_first_nodes_depth_first_at_the_limit)
{
    Folder const folder;
    folder.write("root/a/1.tex");
    folder.write("root/a/2.tex");
    folder.write("root/b/3.tex");
    folder.write("root/main.tex");
    // Depth first, the nodes are a/, a/1.tex, a/2.tex, b/, b/3.tex, main.tex: six in all. A limit
    // of 3 cuts "b/" although it sits at the top.
    EXPECT_EQ(listing(read_tree(folder.root(), 3)), (std::vector<std::string> { "a/", "a/1.tex*", "a/2.tex*" }));
    // The top's folders are read side by side: the cut still falls where one walk in order would stop.
    EXPECT_EQ(listing(read_tree(folder.root(), 4)), (std::vector<std::string> { "a/", "a/1.tex*", "a/2.tex*", "b/" }));
    EXPECT_EQ(listing(read_tree(folder.root(), 5)),
        (std::vector<std::string> { "a/", "a/1.tex*", "a/2.tex*", "b/", "b/3.tex*" }));
    EXPECT_EQ(listing(read_tree(folder.root(), 6)),
        (std::vector<std::string> { "a/", "a/1.tex*", "a/2.tex*", "b/", "b/3.tex*", "main.tex*" }));
    // A walk says whether it stopped there.
    for (std::size_t limit = 1; limit <= 7; ++limit)
        EXPECT_EQ(walk_tree(folder.root(), limit).stopped, limit < 6) << limit;
}

TEST(ReadTree, reads_a_folder_a_thousand_levels_deep)
{
    Folder const folder;
    // Each level: the way down "d", an empty "e" after it and a file, so the walk must come back to every level.
    // Made by descriptors, as a walk by paths would take quadratic time here too.
    int const depth = 1000;
    // Each level is made relative to the descriptor of the one above it, so no long path is ever
    // formed.
    int level_fd = ::open((folder.path / "root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level <= depth; ++level) {
        ASSERT_GE(level_fd, 0);
        if (level == depth) {
            ::close(::openat(level_fd, "bottom.tex", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            break;
        }
        ::mkdirat(level_fd, "d", 0755);
        ::mkdirat(level_fd, "e", 0755);
        ::close(::openat(level_fd, "f.tex", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        // Opened before its parent's descriptor is closed, so the chain down never breaks.
        int const below = ::openat(level_fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(level_fd);
        level_fd = below;
    }
    ::close(level_fd);

    auto const tree = read_tree(folder.root());
    auto const* level = &tree;
    std::string path;
    for (int step = 0; step < depth; ++step) {
        // "d" and "e" are folders and come before the file, with "d" first by name.
        ASSERT_EQ(level->size(), 3u) << "at depth " << step;
        path += (step ? "/" : "") + std::string("d");
        EXPECT_EQ((*level)[0].path, path);
        EXPECT_EQ((*level)[1].name, "e");
        EXPECT_EQ((*level)[2].name, "f.tex");
        level = &(*level)[0].children;
    }
    ASSERT_EQ(level->size(), 1u);
    EXPECT_EQ((*level)[0].path, path + "/bottom.tex");
    EXPECT_TRUE((*level)[0].editable);
    // The deepest location is the canonical root followed by the thousand "d" steps.
    EXPECT_EQ((*level)[0].location, folder.root().string() + "/" + path + "/bottom.tex");
}
