#pragma once
// Taking a snapshot: create the history on first use, stage everything the exclusions leave in, refuse when
// nothing changed, commit with the application's own identity.
#include "versions/history_store.h"
#include <cstdint>
#include <nlohmann/json.hpp>

namespace fenk {

// A save with nothing new since the last version: refused with "No changes since the last version", or, for a
// label the user gave, saved as a version that changes no file, so the label names the state it was given to.
enum class WhenUnchanged { Refuse, SaveLabel };

// {version: the new VersionEntry, filesChanged: the number of staged paths}
Result<nlohmann::json> save_version(std::string const& root, std::string const& label,
    std::filesystem::path const& base_dir, GitRunner const& runner = {},
    WhenUnchanged when_unchanged = WhenUnchanged::Refuse);

// "2024-03-05 09:07" in UTC; seconds are dropped.
std::string format_version_time(std::uint64_t seconds_since_epoch);
bool is_no_changes_error(std::string_view text);

}
