#pragma once
// Thin wrappers of the system calls the tree uses. Each returns a Result whose error reads "<what>: <system
// message> (os error N)" and keeps the errno in `os_code`, so callers branch on a value instead of reading errno.
// Interrupted calls are retried.
#include "base/result.h"
#include "base/unique_fd.h"
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace fenk::system {

Result<UniqueFd> open(std::filesystem::path const&, int flags, std::string const& what, mode_t mode = 0);
Result<UniqueFd> openat(
    int directory, std::filesystem::path const&, int flags, std::string const& what, mode_t mode = 0);

Result<struct stat> fstat(int fd, std::string const& what);
Result<struct stat> stat(std::filesystem::path const&, std::string const& what); // Follows links.
Result<struct stat> lstat(std::filesystem::path const&, std::string const& what);
Result<struct stat> fstatat(int directory, std::filesystem::path const&, int flags, std::string const& what);

Result<void> mkdir(std::filesystem::path const&, mode_t, std::string const& what);
Result<void> rename(std::filesystem::path const& from, std::filesystem::path const& to, std::string const& what);
// Fails with EEXIST (kind Conflict) when `to` names an entry, instead of replacing it.
Result<void> rename_no_replace(
    std::filesystem::path const& from, std::filesystem::path const& to, std::string const& what);
Result<void> unlink(std::filesystem::path const&, std::string const& what);
Result<std::filesystem::path> readlink(std::filesystem::path const&, std::string const& what);

Result<void> fsync(int fd, std::string const& what);
// Closes and reports: a full disk may show only here.
Result<void> close(UniqueFd, std::string const& what);
// Zero at the end of the file.
Result<std::size_t> read(int fd, char* buffer, std::size_t size, std::string const& what);
// Up to `size` bytes, fewer only at the end of the file: short reads are resumed.
Result<std::string> read_up_to(int fd, std::size_t size, std::string const& what);
// Everything from the descriptor's offset to the end of the file.
Result<std::string> read_rest(int fd, std::string const& what);

}
