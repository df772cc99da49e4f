#pragma once
// Paths the user dropped on the window. The renderer may read a file's bytes only when its path is one of them,
// so it cannot read arbitrary files through a path it makes up.
#include "base/result.h"
#include "contract/command.h"
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace fenk {

class DroppedPaths {
public:
    static constexpr std::size_t reset_threshold = 4097;
    static constexpr std::uintmax_t largest_readable_file = 5'000'000;

    // Records one drop: each path as reported and, when it resolves, its canonical form. A set already holding
    // reset_threshold paths or more is emptied first.
    void record(std::vector<std::filesystem::path> const& paths);
    bool contains(std::filesystem::path const& path) const;
    // The canonical form recorded for `path` at drop time, if any.
    std::optional<std::filesystem::path> canonical_at_drop(std::filesystem::path const& path) const;
    std::size_t size() const;

private:
    static std::string key(std::filesystem::path const& path);

    mutable std::mutex m_mutex;
    std::unordered_set<std::string> m_paths;
    std::unordered_map<std::string, std::filesystem::path> m_canonical; // reported/canonical key → canonical path
};

Result<RawBytes> host_read_dropped_file(DroppedPaths const&, std::string const& path);

}
