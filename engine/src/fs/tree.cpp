#include "fs/tree.h"
#include "base/confine.h"
#include "base/unique_fd.h"
#include "fs/files.h"
#include <algorithm>
#include <atomic>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <strings.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace fenk::engine {

bool name_before(std::string const& a, std::string const& b)
{
    int const folded = ::strcasecmp(a.c_str(), b.c_str());
    if (folded != 0)
        return folded < 0;
    return a < b;
}

namespace {

// The walk goes by descriptors, each entry looked up relative to its open folder, so its cost grows with the
// number of entries and not with their depth.

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(Identity const&) const = default;
};

Identity identity_of(struct stat const& status) { return { status.st_dev, status.st_ino }; }

// Folders deeper than this below an open one close its descriptor, so a deep tree cannot use up the engine's
// descriptors; the walk reopens it from its location when it comes back.
constexpr std::size_t open_folder_limit = 16;

struct Folder {
    UniqueFd fd;
    Identity identity;
    std::string location; // Canonical.
};

struct Listed {
    TreeNode node;
    Identity identity {};
    bool through_link = false;
};

struct DirectoryClose {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// Where a link leads, as the kernel resolved it: its canonical path and what lies there.
std::optional<std::pair<std::string, struct stat>> resolve_link(int folder, char const* name)
{
    UniqueFd target(::openat(folder, name, O_PATH | O_CLOEXEC));
    if (!target)
        return std::nullopt; // Dangling, a loop, or unreadable.
    struct stat status { };
    if (::fstat(target.get(), &status) != 0)
        return std::nullopt;
    char location[PATH_MAX];
    auto const length
        = ::readlink(("/proc/self/fd/" + std::to_string(target.get())).c_str(), location, sizeof location);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof location)
        return std::nullopt;
    return std::pair { std::string(location, static_cast<std::size_t>(length)), status };
}

struct Walk {
    std::filesystem::path root;
    std::size_t limit;
    bool file_sizes = true;
    std::size_t count = 0;
    std::vector<Folder> descent; // From the root down to the folder being read.

    int descriptor(std::size_t depth)
    {
        auto& folder = descent[depth];
        if (!folder.fd) { // Left through a link, so ".." led elsewhere: by its location instead.
            UniqueFd reopened(::open(folder.location.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat status { };
            if (!reopened || ::fstat(reopened.get(), &status) != 0 || identity_of(status) != folder.identity)
                return -1; // Moved or replaced meanwhile: what is left of it is not read.
            folder.fd = std::move(reopened);
        }
        return folder.fd.get();
    }

    std::vector<Listed> list(int folder, std::string const& location, std::string const& prefix)
    {
        std::vector<Listed> entries;
        UniqueFd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::unique_ptr<DIR, DirectoryClose> directory(listing ? ::fdopendir(listing.get()) : nullptr);
        if (!directory)
            return entries;
        listing.release(); // The directory stream owns it now.
        while (auto const* entry = ::readdir(directory.get())) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            if ((name.size() == 4 && ::strcasecmp(name.c_str(), ".git") == 0) || name.starts_with(temporary_prefix))
                continue;
            Listed listed;
            listed.node.location = location.ends_with('/') ? location + name : location + "/" + name;
            if (!file_sizes && entry->d_type == DT_REG) {
                listed.node.editable = is_editable(name, 0);
                listed.node.path = prefix.empty() ? name : prefix + "/" + name;
                listed.node.name = std::move(name);
                entries.push_back(std::move(listed));
                continue;
            }
            struct stat status { };
            if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISLNK(status.st_mode)) {
                auto target = resolve_link(folder, name.c_str());
                if (!target || !lies_inside(target->first, root))
                    continue;
                listed.through_link = true;
                listed.node.location = std::move(target->first);
                status = target->second;
            }
            if (S_ISDIR(status.st_mode)) {
                listed.node.is_folder = true;
            } else if (S_ISREG(status.st_mode)) {
                listed.node.size = static_cast<std::uintmax_t>(status.st_size);
                listed.node.editable = is_editable(name, listed.node.size);
            } else {
                continue; // Sockets, FIFOs and devices are not project files.
            }
            listed.identity = identity_of(status);
            listed.node.path = prefix.empty() ? name : prefix + "/" + name;
            listed.node.name = std::move(name);
            entries.push_back(std::move(listed));
        }
        std::sort(entries.begin(), entries.end(), [](Listed const& a, Listed const& b) {
            if (a.node.is_folder != b.node.is_folder)
                return a.node.is_folder;
            return name_before(a.node.name, b.node.name);
        });
        return entries;
    }

    // Opens a listed folder for the descent: the same folder that was listed, and not one already on it.
    bool enter(std::size_t depth, Listed const& listed)
    {
        int const parent = descriptor(depth);
        if (parent < 0)
            return false;
        int const flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (listed.through_link ? 0 : O_NOFOLLOW);
        UniqueFd child(::openat(parent, listed.node.name.c_str(), flags));
        struct stat status { };
        if (!child || ::fstat(child.get(), &status) != 0 || identity_of(status) != listed.identity)
            return false;
        if (std::any_of(
                descent.begin(), descent.end(), [&](Folder const& open) { return open.identity == listed.identity; }))
            return false; // A link back up: listed, not entered again.
        descent.push_back({ std::move(child), listed.identity, listed.node.location });
        if (descent.size() > open_folder_limit)
            descent[descent.size() - 1 - open_folder_limit].fd.reset();
        return true;
    }

    // Back from the folder below `depth`. A closed parent is reopened through "..", which is one step, while its
    // descriptor is still at hand; `descriptor` checks that it is the same folder.
    void leave(std::size_t depth)
    {
        auto& parent = descent[depth];
        if (!parent.fd && descent.back().fd) {
            UniqueFd reopened(::openat(descent.back().fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat status { };
            if (reopened && ::fstat(reopened.get(), &status) == 0 && identity_of(status) == parent.identity)
                parent.fd = std::move(reopened);
        }
        descent.pop_back();
    }

    std::vector<TreeNode> read(std::size_t depth, std::string const& prefix)
    {
        int const folder = descriptor(depth);
        if (folder < 0)
            return {};
        auto entries = list(folder, descent[depth].location, prefix);

        // Depth first in listing order, so the cap keeps the same nodes on every call.
        std::vector<TreeNode> kept;
        for (auto& listed : entries) {
            if (count >= limit)
                break;
            ++count;
            if (listed.node.is_folder && enter(depth, listed)) {
                listed.node.children = read(depth + 1, listed.node.path);
                leave(depth);
            }
            kept.push_back(std::move(listed.node));
        }
        return kept;
    }
};

}

// Keeps the first `budget` nodes of a tree in depth-first order, as one walk that stopped there would have; true
// when it left some out.
static bool keep_first(std::vector<TreeNode>& nodes, std::size_t& budget)
{
    bool left_out = false;
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        if (budget == 0) {
            nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(index), nodes.end());
            return true;
        }
        --budget;
        if (nodes[index].is_folder)
            left_out = keep_first(nodes[index].children, budget) || left_out;
    }
    return left_out;
}

std::vector<TreeNode> read_tree(std::filesystem::path const& canonical_root, std::size_t node_limit, bool file_sizes)
{
    return walk_tree(canonical_root, node_limit, file_sizes).nodes;
}

WalkedTree walk_tree(std::filesystem::path const& canonical_root, std::size_t node_limit, bool file_sizes)
{
    UniqueFd root(::open(canonical_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status { };
    if (!root || ::fstat(root.get(), &status) != 0)
        return {};
    auto const identity = identity_of(status);
    Walk top { canonical_root, node_limit, file_sizes };
    top.descent.push_back({ std::move(root), identity, canonical_root.string() });
    auto entries = top.list(top.descriptor(0), canonical_root.string(), "");

    // The top's folders are read side by side, each by a walk of its own from the root: a project's time goes into
    // listing its folders, and one thread waits on one folder at a time. Each walk may read up to the whole limit;
    // the cut is made afterwards, in tree order.
    std::vector<std::size_t> folders;
    for (std::size_t index = 0; index < entries.size() && index < node_limit; ++index)
        if (entries[index].node.is_folder)
            folders.push_back(index);
    std::atomic<std::size_t> next = 0;
    auto read_folders = [&] {
        Walk walk { canonical_root, node_limit, file_sizes };
        UniqueFd own(::dup(top.descent[0].fd.get()));
        if (!own)
            return;
        walk.descent.push_back({ std::move(own), identity, canonical_root.string() });
        for (auto taken = next.fetch_add(1); taken < folders.size(); taken = next.fetch_add(1)) {
            auto& listed = entries[folders[taken]];
            walk.count = 0;
            if (walk.enter(0, listed)) {
                listed.node.children = walk.read(1, listed.node.path);
                walk.leave(0);
            }
        }
    };
    {
        auto const threads = std::min<std::size_t>(folders.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < threads; ++i)
            helpers.emplace_back(read_folders);
        read_folders();
    }

    WalkedTree walked;
    walked.nodes.reserve(entries.size());
    for (auto& listed : entries)
        walked.nodes.push_back(std::move(listed.node));
    // A walk that stopped at the limit read that many nodes below a listed folder: the cut leaves some out.
    std::size_t budget = node_limit;
    walked.stopped = keep_first(walked.nodes, budget);
    return walked;
}

nlohmann::json tree_json(std::vector<TreeNode> const& nodes)
{
    auto list = nlohmann::json::array();
    for (auto const& node : nodes) {
        nlohmann::json item { { "name", node.name }, { "path", node.path },
            { "type", node.is_folder ? "dir" : "file" } };
        if (node.is_folder)
            item["children"] = tree_json(node.children);
        else
            item["editable"] = node.editable;
        list.push_back(std::move(item));
    }
    return list;
}

static void collect_editable(std::vector<TreeNode> const& nodes, std::vector<TreeNode const*>& files)
{
    for (auto const& node : nodes) {
        if (node.is_folder)
            collect_editable(node.children, files);
        else if (node.editable)
            files.push_back(&node);
    }
}

std::vector<TreeNode const*> editable_files(std::vector<TreeNode> const& tree)
{
    std::vector<TreeNode const*> files;
    collect_editable(tree, files);
    return files;
}

}
