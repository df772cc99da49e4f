#include "versions/list_versions.h"
#include "base/text.h"
#include <algorithm>
#include <charconv>
#include <cstdio>

namespace fenk {

namespace {

constexpr char field_separator = '\x1f';

std::string_view version_kind(std::string_view message)
{
    if (message.starts_with("Compiled successfully —") || message.starts_with("Compile OK —"))
        return "compile";
    if (message == "Auto-save" || message == "Auto-saved version")
        return "auto";
    return "change";
}

nlohmann::json entry_from_line(std::string_view line)
{
    std::string_view fields[5];
    int separated = 0;
    for (; separated < 4; ++separated) {
        auto separator = line.find(field_separator);
        if (separator == std::string_view::npos) {
            fields[separated] = line;
            line = {};
            break;
        }
        fields[separated] = line.substr(0, separator);
        line.remove_prefix(separator + 1);
    }
    fields[4] = line; // The subject keeps any further separators.
    nlohmann::json entry {
        { "hash", fields[0] },
        { "shortHash", fields[1] },
        { "date", version_date(fields[2]) },
        { "message", fields[4] },
        { "kind", version_kind(fields[4]) },
    };
    if (separated == 4 && fields[3].empty())
        entry["first"] = true;
    return entry;
}

std::string lower_ascii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return text;
}

}

CivilTime civil_time(std::uint64_t seconds)
{
    // Days to a date, counting in 400-year eras from 0000-03-01.
    std::uint64_t const days = seconds / 86400 + 719468;
    std::uint64_t const era = days / 146097;
    std::uint64_t const day_of_era = days - era * 146097;
    std::uint64_t const year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    std::uint64_t const day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    std::uint64_t const month_index = (5 * day_of_year + 2) / 153;
    std::uint64_t const month = month_index < 10 ? month_index + 3 : month_index - 9;
    return {
        .year = year_of_era + era * 400 + (month <= 2 ? 1 : 0),
        .month = month,
        .day = day_of_year - (153 * month_index + 2) / 5 + 1,
        .hour = seconds % 86400 / 3600,
        .minute = seconds % 3600 / 60,
        .second = seconds % 60,
    };
}

std::string version_date(std::string_view raw)
{
    std::int64_t seconds = 0;
    auto const [seconds_end, seconds_error] = std::from_chars(raw.data(), raw.data() + raw.size(), seconds);
    std::string_view const zone(seconds_end, raw.data() + raw.size() - seconds_end);
    bool const digits = zone.size() == 6 && zone.substr(2).find_first_not_of("0123456789") == std::string_view::npos;
    if (seconds_error != std::errc() || !digits || zone[0] != ' ' || (zone[1] != '+' && zone[1] != '-'))
        return std::string(raw);
    int const hours = (zone[2] - '0') * 10 + (zone[3] - '0');
    int const minutes = (zone[4] - '0') * 10 + (zone[5] - '0');
    int const offset = (zone[1] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    if (seconds + offset < 0)
        return std::string(raw);
    auto const time = civil_time(static_cast<std::uint64_t>(seconds + offset));
    char text[64];
    std::snprintf(text, sizeof text, "%04llu-%02llu-%02lluT%02llu:%02llu:%02llu%c%02d:%02d",
        static_cast<unsigned long long>(time.year), static_cast<unsigned long long>(time.month),
        static_cast<unsigned long long>(time.day), static_cast<unsigned long long>(time.hour),
        static_cast<unsigned long long>(time.minute), static_cast<unsigned long long>(time.second), zone[1], hours,
        minutes);
    return text;
}

nlohmann::json version_entries_from_log(std::string_view log)
{
    auto entries = nlohmann::json::array();
    while (!log.empty()) {
        auto end = log.find('\n');
        auto line = log.substr(0, end);
        log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
        if (line.ends_with('\r') && end != std::string_view::npos)
            line.remove_suffix(1);
        if (!line.empty())
            entries.push_back(entry_from_line(line));
    }
    return entries;
}

bool is_empty_history_error(std::string_view stderr_text, std::string_view stdout_text)
{
    auto const text = lower_ascii(std::string(stderr_text) + "\n" + std::string(stdout_text));
    return text.find("does not have any commits") != std::string::npos
        || text.find("bad default revision") != std::string::npos;
}

Result<nlohmann::json> list_versions(
    std::string const& root, std::filesystem::path const& base_dir, std::uint32_t limit, GitRunner const& runner)
{
    if (limit == 0)
        limit = VERSION_LIST_LIMIT;
    auto const history_dir = history_dir_for_root(base_dir, root);
    if (!history_exists(history_dir))
        return nlohmann::json::array();

    auto output = run_git(root, history_dir,
        { "log", "--max-count=" + std::to_string(limit), std::string(VERSION_LOG_FORMAT),
            std::string(VERSION_LOG_DATE) },
        runner);
    if (output.not_found)
        return Error { "git is not installed — version snapshots need git" };
    if (output.code == 0)
        return version_entries_from_log(output.stdout_text);
    if (is_empty_history_error(output.stderr_text, output.stdout_text))
        return nlohmann::json::array();
    auto text = trim_white_space(output.stderr_text);
    return Error { text.empty() ? std::string("git log failed") : std::string(text) };
}

}
