#include "references/ris_parser.h"
#include <algorithm>
#include <map>

namespace fenk::engine {

namespace {

std::string trim(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return {};
    auto const last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

using Record = std::multimap<std::string, std::string>; // Tag → values, in file order per tag.

std::optional<std::string> first_of(Record const& record, std::initializer_list<char const*> tags)
{
    for (auto const* tag : tags)
        for (auto [at, end] = record.equal_range(tag); at != end; ++at)
            if (!at->second.empty())
                return at->second;
    return std::nullopt;
}

std::optional<int> leading_year(std::string_view text)
{
    // "2019///", "2019/05/01/", "2019-05": the first four digits in a row.
    for (std::size_t at = 0; at + 4 <= text.size(); ++at)
        if (std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                text.begin() + static_cast<std::ptrdiff_t>(at + 4), is_digit))
            return std::stoi(std::string(text.substr(at, 4)));
    return std::nullopt;
}

// "Smith, John A." → "John A. Smith"; "Smith, J., Jr." → "J. Smith, Jr."; a name without a comma stays.
std::string given_first(std::string const& name)
{
    auto const comma = name.find(',');
    if (comma == std::string::npos)
        return name;
    auto const family = trim(std::string_view(name).substr(0, comma));
    auto rest = std::string_view(name).substr(comma + 1);
    std::string suffix;
    if (auto const second = rest.find(','); second != std::string_view::npos) {
        suffix = trim(rest.substr(second + 1));
        rest = rest.substr(0, second);
    }
    auto const given = trim(rest);
    std::string out = given.empty() ? family : given + " " + family;
    if (!suffix.empty())
        out += ", " + suffix;
    return out;
}

ParsedReference to_reference(Record const& record)
{
    ParsedReference reference;
    reference.title = first_of(record, { "TI", "T1", "CT", "BT" }).value_or("");
    for (auto const* tag : { "AU", "A1" })
        for (auto [at, end] = record.equal_range(tag); at != end; ++at)
            if (!at->second.empty())
                reference.authors.push_back(given_first(at->second));
    if (auto const date = first_of(record, { "PY", "Y1", "DA" }))
        reference.year = leading_year(*date);
    reference.venue = first_of(record, { "JO", "JF", "T2", "BT", "J2", "JA", "PB" });
    if (reference.venue && *reference.venue == reference.title)
        reference.venue = first_of(record, { "JO", "JF", "T2", "J2", "JA", "PB" });
    reference.doi = first_of(record, { "DO" });
    reference.abstract = first_of(record, { "AB", "N2" });
    reference.url = first_of(record, { "UR", "L2" });
    return reference;
}

}

bool is_ris_tag_line(std::string_view line)
{
    if (line.size() < 5 || !is_upper(line[0]) || !(is_upper(line[1]) || is_digit(line[1])))
        return false;
    // "AU  - x" is the standard; some exports write "AU - x" or trail "ER  -" without a blank.
    auto const rest = line.substr(2);
    return rest.starts_with("  -") || rest.starts_with(" - ");
}

ParsedFile parse_ris(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    ParsedFile file;
    std::optional<Record> record;
    std::size_t record_line = 0;
    std::string* last_value = nullptr; // The field that a continuation line extends.
    auto finish = [&](bool closed) {
        auto reference = to_reference(*record);
        if (reference.title.empty() && reference.authors.empty() && !reference.doi)
            file.skipped.push_back("line " + std::to_string(record_line) + ": the record has no title, authors or DOI");
        else
            file.references.push_back(std::move(reference));
        if (!closed)
            file.skipped.push_back(
                "line " + std::to_string(record_line) + ": the record has no \"ER  -\" line (read anyway)");
        record.reset();
        last_value = nullptr;
    };

    std::size_t line_number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        auto const line = text.substr(at, end - at);
        at = end + (text.substr(end).starts_with("\r\n") ? 2 : 1);
        ++line_number;

        if (!is_ris_tag_line(line)) {
            auto const continued = trim(line);
            if (last_value && !continued.empty()) {
                if (!last_value->empty())
                    *last_value += ' ';
                *last_value += continued;
            }
            continue;
        }
        std::string const tag(line.substr(0, 2));
        auto const content = trim(line.substr(line.find('-') + 1));
        if (tag == "TY") {
            if (record)
                finish(false);
            record.emplace();
            record_line = line_number;
            continue;
        }
        if (!record) {
            last_value = nullptr;
            continue; // Header lines before the first record, or fields after a stray "ER".
        }
        if (tag == "ER") {
            finish(true);
            continue;
        }
        last_value = &record->emplace(tag, content)->second;
    }
    if (record)
        finish(false);
    return file;
}

}
