#include "versions/list_versions.h"
#include "base/text.h"
#include <algorithm>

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
    std::string_view fields[4];
    for (int i = 0; i < 3; ++i) {
        auto separator = line.find(field_separator);
        if (separator == std::string_view::npos) {
            fields[i] = line;
            line = {};
            break;
        }
        fields[i] = line.substr(0, separator);
        line.remove_prefix(separator + 1);
    }
    fields[3] = line; // The subject keeps any further separators.
    return {
        { "hash", fields[0] },
        { "shortHash", fields[1] },
        { "date", fields[2] },
        { "message", fields[3] },
        { "kind", version_kind(fields[3]) },
    };
}

std::string lower_ascii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return text;
}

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

    auto output = run_git(
        root, history_dir, { "log", "--max-count=" + std::to_string(limit), std::string(VERSION_LOG_FORMAT) }, runner);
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
