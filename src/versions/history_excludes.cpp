#include "versions/history_excludes.h"

namespace fenk {

std::vector<std::string> history_pathspec()
{
    std::vector<std::string> pathspec { "." };
    for (auto pattern : HISTORY_EXCLUDES)
        pathspec.push_back(":(exclude)" + std::string(pattern));
    return pathspec;
}

}
