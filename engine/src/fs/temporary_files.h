#pragma once
// Our atomic writes (base/files.h) leave their temporary file behind when the writer is killed mid-write, which is
// how the shell stops the engine. Left in the user's folder, the next version save would record it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace fenk::engine {

// Authorising a project waits for its sweep, so it looks at no more than this many entries; the sweep at the
// engine's start, in the background, visits them all.
inline constexpr std::size_t authorisation_sweep_limit = 20000;

// Removes the temporary files below `root` last written before `before`, so a write that is running now keeps its
// own. Links are never followed and ".git" is never entered; the walk stops after `entry_limit` entries. Answers how
// many were removed.
std::size_t remove_left_temporary_files(std::filesystem::path const& root, std::chrono::system_clock::time_point before,
    std::size_t entry_limit = SIZE_MAX);

}
