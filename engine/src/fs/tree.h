#pragma once
// A project's entries as read from disk now: folders first, then files, each by case-insensitive name then bytes;
// ".git" and our temporary files left out; links followed only when they stay inside the root.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fenk::engine {

inline constexpr std::size_t tree_node_limit = 10000;
// What a project search or indexing walks: far more than a tree shows, and still a bound.
inline constexpr std::size_t project_walk_limit = 100000;

struct TreeNode {
    std::string name;
    std::string path; // Relative to the root, "/"-separated.
    bool is_folder = false;
    bool editable = false;
    std::uintmax_t size = 0;
    std::string
        location; // Canonical. A text, not a path: a deep path would be split into its components again and again.
    std::vector<TreeNode> children;
};

// Without `file_sizes`, a plain file's status is not read: its size stays 0 and it counts as editable by its name alone,
// for a caller that checks the size of what it reads (a search, which reads every file anyway).
std::vector<TreeNode> read_tree(
    std::filesystem::path const& canonical_root, std::size_t node_limit = tree_node_limit, bool file_sizes = true);

// A tree as `read_tree` reads it, and whether it stopped at the limit, leaving nodes out.
struct WalkedTree {
    std::vector<TreeNode> nodes;
    bool stopped = false;
};
WalkedTree walk_tree(std::filesystem::path const& canonical_root, std::size_t node_limit, bool file_sizes = true);

nlohmann::json tree_json(std::vector<TreeNode> const&);

// The editable files of a tree, in tree order.
std::vector<TreeNode const*> editable_files(std::vector<TreeNode> const&);

// Whether `a` sorts before `b` by name: ASCII letter case ignored, then bytes.
bool name_before(std::string const& a, std::string const& b);

}
