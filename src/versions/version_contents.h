#pragma once
// What a saved version holds: its diff, and a file's text in it and in the version before it. Read-only, no lock.
#include "versions/history_store.h"

namespace fenk {

// 7 to 40 ASCII hexadecimal digits, either case.
bool is_valid_version_hash(std::string_view hash);

// Each checks the hash (and the path), then that the history exists, then asks git.
Result<std::string> version_diff(std::string const& root, std::filesystem::path const& base_dir,
    std::string const& hash, GitRunner const& runner = {});
Result<std::string> version_file(std::string const& root, std::filesystem::path const& base_dir,
    std::string const& hash, std::string const& path, GitRunner const& runner = {});
// "" when there is no earlier content: the file was added, the version has no parent, or git failed.
Result<std::string> version_file_before(std::string const& root, std::filesystem::path const& base_dir,
    std::string const& hash, std::string const& path, GitRunner const& runner = {});

}
