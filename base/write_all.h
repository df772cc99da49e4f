#pragma once
#include "base/os_error.h"
#include <cerrno>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fenk {

// Writes every byte of `content`, resuming after short writes and interruptions. Error: "<what>: <os error>".
inline Result<void> write_all(int fd, std::string_view content, std::string const& what)
{
    while (!content.empty()) {
        ssize_t const count = ::write(fd, content.data(), content.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return os_error(what, errno);
        content.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

}
