#include "app/data_lock.h"
#include "base/os_error.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace fenk::engine {

Result<DataFolderLock> DataFolderLock::acquire(std::filesystem::path const& folder, std::chrono::milliseconds patience)
{
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure)
        return os_error("cannot create the engine data folder " + folder.string(), failure);
    auto const file = folder / "engine.lock";
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd)
        return os_error("cannot open " + file.string(), errno);
    auto const deadline = std::chrono::steady_clock::now() + patience;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return os_error("cannot lock " + file.string(), errno);
        if (std::chrono::steady_clock::now() >= deadline)
            return Error { "the engine data folder is in use by another engine" };
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return DataFolderLock(std::move(fd));
}

}
