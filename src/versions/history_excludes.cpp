#include "versions/history_excludes.h"
#include "base/files.h"
#include <algorithm>
#include <fnmatch.h>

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

bool is_history_excluded(std::string_view path)
{
    constexpr std::string_view exclude = ":(exclude)";
    std::string const text(path);
    static auto const pathspec = history_pathspec();
    return std::ranges::any_of(pathspec, [&](std::string_view entry) {
        if (!entry.starts_with(exclude))
            return false;
        auto const pattern = entry.substr(exclude.size());
        // Without wildcards a name covers what lies below it; with them, "*" also matches "/".
        if (pattern.find_first_of("*?[") == std::string_view::npos)
            return path == pattern || (path.starts_with(pattern) && path[pattern.size()] == '/');
        return ::fnmatch(std::string(pattern).c_str(), text.c_str(), 0) == 0;
    });
}

std::string history_exclude_file()
{
    constexpr std::string_view exclude = ":(exclude)";
    constexpr std::string_view any_depth = "**/";
    constexpr std::string_view contents = "/**";
    std::vector<std::string> lines;
    for (std::string_view pattern : history_pathspec()) {
        if (!pattern.starts_with(exclude))
            continue;
        pattern.remove_prefix(exclude.size());
        std::string line;
        if (pattern.starts_with(any_depth) && pattern.ends_with(contents)) // A folder of this name, anywhere.
            line = std::string(pattern.substr(3, pattern.size() - 6)) + "/";
        else if (pattern.starts_with(any_depth)) // A name anywhere: gitignore's reading of a line without "/".
            line = pattern.substr(3);
        else if (pattern.ends_with(contents)) // What a folder at the top holds goes with it.
            line = "/" + std::string(pattern.substr(0, pattern.size() - 3));
        else if (pattern.starts_with('*')) // A pathspec's "*" also matches "/": the name, anywhere.
            line = pattern;
        else
            line = "/" + std::string(pattern);
        if (std::ranges::find(lines, line) == lines.end())
            lines.push_back(std::move(line));
    }
    std::string file = "# Written by Fenk: what a version never holds.\n";
    for (auto const& line : lines)
        file += line + '\n';
    return file;
}

}
