#pragma once
// Whole files: reading one, writing every byte, and replacing one atomically.
#include "base/result.h"
#include <filesystem>
#include <string>
#include <string_view>

namespace fenk {

// Names of temporary files beside their target begin with this, so listings can hide them.
inline constexpr std::string_view temporary_prefix = ".fenk-tmp-";

// The whole file. Error: "<what>: <os error>".
Result<std::string> read_file(std::filesystem::path const&, std::string const& what);

// Writes every byte of `content`, resuming after short writes and interruptions. Error: "<what>: <os error>".
Result<void> write_all(int fd, std::string_view content, std::string const& what);

enum class Existing {
    Replace, // Keeps the mode of the file it replaces.
    Keep, // A target that exists is left alone: the error's kind is Conflict.
};

// Written to a temporary file in the target's folder, synced, and renamed onto the target: a crash leaves the old
// content or the new, never a mix or a truncated file. The folder must exist. Error: "<what>: <os error>".
Result<void> write_file_atomically(std::filesystem::path const& target, std::string_view content,
    std::string const& what, Existing = Existing::Replace);

// The same for the entry `name` of the open folder `folder`: the folder cannot be swapped meanwhile, and a link at
// `name` is replaced, never followed.
Result<void> write_file_atomically_at(int folder, std::string const& name, std::string_view content,
    std::string const& what, Existing = Existing::Replace);

}
