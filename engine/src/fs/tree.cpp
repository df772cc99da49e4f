#include "fs/tree.h"
#include "base/confine.h"
#include "fs/files.h"
#include <algorithm>
#include <set>
#include <strings.h>

namespace fenk::engine {

bool name_before(std::string const& a, std::string const& b)
{
    int const folded = ::strcasecmp(a.c_str(), b.c_str());
    if (folded != 0)
        return folded < 0;
    return a < b;
}

namespace {

struct Walk {
    std::filesystem::path root;
    std::size_t limit;
    std::size_t count = 0;
    std::set<std::filesystem::path> open_folders; // Canonical folders on the current descent: a link cycle stops here.

    std::vector<TreeNode> read(std::filesystem::path const& folder, std::string const& prefix)
    {
        std::vector<TreeNode> nodes;
        std::error_code failure;
        std::filesystem::directory_iterator entries(folder, failure);
        if (failure)
            return nodes;
        for (auto const& entry : entries) {
            auto const name = entry.path().filename().string();
            if ((name.size() == 4 && ::strcasecmp(name.c_str(), ".git") == 0) || name.starts_with(temporary_prefix))
                continue;
            auto const target = std::filesystem::canonical(entry.path(), failure);
            if (failure || !lies_inside(target, root))
                continue;
            auto const status = std::filesystem::status(target, failure);
            if (failure)
                continue;
            TreeNode node;
            node.name = name;
            node.path = prefix.empty() ? name : prefix + "/" + name;
            node.location = target;
            if (std::filesystem::is_directory(status)) {
                node.is_folder = true;
            } else if (std::filesystem::is_regular_file(status)) {
                node.size = std::filesystem::file_size(target, failure);
                node.editable = !failure && is_editable(name, node.size);
            } else {
                continue; // Sockets, FIFOs and devices are not project files.
            }
            nodes.push_back(std::move(node));
        }
        std::sort(nodes.begin(), nodes.end(), [](TreeNode const& a, TreeNode const& b) {
            if (a.is_folder != b.is_folder)
                return a.is_folder;
            return name_before(a.name, b.name);
        });

        // Depth first in listing order, so the cap keeps the same nodes on every call.
        std::vector<TreeNode> kept;
        for (auto& node : nodes) {
            if (count >= limit)
                break;
            ++count;
            if (node.is_folder && !open_folders.contains(node.location)) {
                open_folders.insert(node.location);
                node.children = read(node.location, node.path);
                open_folders.erase(node.location);
            }
            kept.push_back(std::move(node));
        }
        return kept;
    }
};

}

std::vector<TreeNode> read_tree(std::filesystem::path const& canonical_root, std::size_t node_limit)
{
    Walk walk { canonical_root, node_limit };
    walk.open_folders.insert(canonical_root);
    return walk.read(canonical_root, "");
}

nlohmann::json tree_json(std::vector<TreeNode> const& nodes)
{
    auto list = nlohmann::json::array();
    for (auto const& node : nodes) {
        nlohmann::json item { { "name", node.name }, { "path", node.path }, { "type", node.is_folder ? "dir" : "file" } };
        if (node.is_folder)
            item["children"] = tree_json(node.children);
        else
            item["editable"] = node.editable;
        list.push_back(std::move(item));
    }
    return list;
}

}
