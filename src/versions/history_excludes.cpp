#include "versions/history_excludes.h"
#include "base/files.h"
#include <set>

namespace fenk {

std::vector<std::string> history_pathspec()
{
    std::vector<std::string> pathspec { "." };
    for (auto pattern : HISTORY_EXCLUDES)
        pathspec.push_back(":(exclude)" + std::string(pattern));
    pathspec.push_back(":(exclude)" + std::string(temporary_prefix) + "*");
    pathspec.push_back(":(exclude)**/" + std::string(temporary_prefix) + "*");
    return pathspec;
}

std::vector<std::string> without_covered_excludes(std::vector<std::string> const& pathspec)
{
    constexpr std::string_view exclude = ":(exclude)";
    std::set<std::string_view> excluded;
    for (std::string_view entry : pathspec) {
        if (entry.starts_with(exclude))
            excluded.insert(entry.substr(exclude.size()));
    }
    auto const covered = [&](std::string_view pattern) {
        if (pattern.ends_with("/**")) {
            auto const folder = pattern.substr(0, pattern.size() - 3);
            if (folder.find_first_of("*?[\\") == std::string_view::npos && excluded.contains(folder))
                return true;
        }
        // "**/" followed by a pattern that starts with "*" matches only what that pattern matches alone.
        return pattern.starts_with("**/*") && excluded.contains(pattern.substr(3));
    };
    std::vector<std::string> kept;
    for (auto const& entry : pathspec) {
        if (!entry.starts_with(exclude) || !covered(std::string_view(entry).substr(exclude.size())))
            kept.push_back(entry);
    }
    return kept;
}

}
