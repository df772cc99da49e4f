#include "versions/history_excludes.h"
#include "base/files.h"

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

}
