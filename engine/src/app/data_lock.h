#pragma once
// Only one engine at a time may use a data folder; the shell may start the next engine before the last has died,
// so the lock is retried for a while before giving up.
#include "base/result.h"
#include "base/unique_fd.h"
#include <chrono>
#include <filesystem>

namespace fenk::engine {

class DataFolderLock {
public:
    // Creates the folder. Error after `patience`: "the engine data folder is in use by another engine".
    static Result<DataFolderLock> acquire(std::filesystem::path const& folder, std::chrono::milliseconds patience);

private:
    explicit DataFolderLock(UniqueFd fd)
        : m_fd(std::move(fd))
    {
    }
    UniqueFd m_fd; // The lock lives as long as the open file.
};

}
