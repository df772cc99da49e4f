#pragma once
// Reading a project's versions, newest first, as the renderer receives them.
#include "versions/history_store.h"
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

namespace fenk {

constexpr std::uint32_t VERSION_LIST_LIMIT = 50;
// git log's arguments for one VersionEntry per line; the date comes raw and version_date writes it out. The parents
// tell the history's first version, which has none.
constexpr std::string_view VERSION_LOG_FORMAT = "--pretty=format:%H\x1f%h\x1f%ad\x1f%P\x1f%s";
constexpr std::string_view VERSION_LOG_DATE = "--date=raw";

// {hash, shortHash, date, message, kind} per version, in the order of the log text; the history's first version
// also carries "first": true. Its files were there before anyone wrote in Fenk.
nlohmann::json version_entries_from_log(std::string_view log);
// git's raw date ("1709631420 +0130") as versions carry it, in strict ISO 8601 with the author's offset
// ("2024-03-05T10:37:00+01:30"). We write it rather than git, whose text for UTC differs between releases, so that a
// saved version reads the same as it will in the list. Anything else is kept as it stands.
std::string version_date(std::string_view raw);

struct CivilTime {
    std::uint64_t year, month, day, hour, minute, second;
};
// Seconds since the epoch as a proleptic Gregorian date and time of day.
CivilTime civil_time(std::uint64_t seconds);
bool is_empty_history_error(std::string_view stderr_text, std::string_view stdout_text);

// Limit 0 lists VERSION_LIST_LIMIT versions. No history, or one without commits, is the empty list.
Result<nlohmann::json> list_versions(
    std::string const& root, std::filesystem::path const& base_dir, std::uint32_t limit, GitRunner const& runner = {});

}
