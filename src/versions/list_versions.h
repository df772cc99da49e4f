#pragma once
// Reading a project's versions, newest first, as the renderer receives them.
#include "versions/history_store.h"
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

namespace fenk {

constexpr std::uint32_t VERSION_LIST_LIMIT = 50;
// git log's format argument for one VersionEntry per line.
constexpr std::string_view VERSION_LOG_FORMAT = "--pretty=format:%H\x1f%h\x1f%aI\x1f%s";

// {hash, shortHash, date, message, kind} per version, in the order of the log text.
nlohmann::json version_entries_from_log(std::string_view log);
bool is_empty_history_error(std::string_view stderr_text, std::string_view stdout_text);

// Limit 0 lists VERSION_LIST_LIMIT versions. No history, or one without commits, is the empty list.
Result<nlohmann::json> list_versions(
    std::string const& root, std::filesystem::path const& base_dir, std::uint32_t limit, GitRunner const& runner = {});

}
