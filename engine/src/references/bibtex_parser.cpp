#include "references/bibtex_parser.h"
#include "references/latex_text.h"
#include "references/reference_identity.h"
#include <algorithm>
#include <map>
#include <set>
#include <optional>
#include <unordered_set>
#include <variant>

namespace fenk::engine {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool is_name_char(char c)
{
    // What BibTeX allows in entry types, field names and macro names.
    return !is_space(c) && std::string_view("{}()\",=#%@'").find(c) == std::string_view::npos;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string trim(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    auto const last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

struct Failure {
    std::string reason;
    bool oversized = false; // A bound was reached, not a syntax fault.
};

// Far above what real files hold (long abstracts are tens of KiB), far below what would exhaust memory: @string
// macros doubling each other reach gigabytes within forty lines.
constexpr std::size_t largest_value = 1024 * 1024;
constexpr std::size_t largest_entry = 4 * 1024 * 1024;
constexpr std::size_t largest_file_expansion = 128 * 1024 * 1024; // All values of all entries and macros together.
constexpr int longest_chain = 32; // crossref links followed from one entry.

// Whether a crossref parent's title is the entry's booktitle: a part of a book, a collection or proceedings.
bool title_is_booktitle(std::string_view type, std::string_view parent_type)
{
    static constexpr std::string_view parts[] = { "inbook", "bookinbook", "suppbook", "incollection", "suppcollection",
        "inreference", "inproceedings", "conference" };
    static constexpr std::string_view wholes[] = { "book", "mvbook", "collection", "mvcollection", "proceedings",
        "mvproceedings", "reference", "mvreference" };
    return std::ranges::find(parts, type) != std::end(parts) && std::ranges::find(wholes, parent_type) != std::end(wholes);
}

using Fields = std::vector<EntryField>; // In file order, macros already expanded.

Fields::const_iterator find_field(Fields const& fields, std::string_view name)
{
    return std::ranges::find(fields, name, &EntryField::name);
}

class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text)
    {
    }

    ParsedFile read();

private:
    struct Entry {
        std::string type;
        std::string key;
        Fields fields;
        std::size_t line = 0;
        std::size_t size = 0; // Of its own fields' names and values.
    };

    void skip_space()
    {
        while (m_at < m_text.size()) {
            if (is_space(m_text[m_at])) {
                ++m_at;
            } else if (m_text[m_at] == '%') { // A comment line inside an entry.
                while (m_at < m_text.size() && m_text[m_at] != '\n')
                    ++m_at;
            } else {
                return;
            }
        }
    }
    bool at_end() const { return m_at >= m_text.size(); }
    std::string_view name()
    {
        auto const start = m_at;
        while (m_at < m_text.size() && is_name_char(m_text[m_at]))
            ++m_at;
        return m_text.substr(start, m_at - start);
    }
    // Positions asked for only grow, so counting goes on from the last one.
    std::size_t line_of(std::size_t position)
    {
        if (position < m_counted_to) {
            m_counted_to = 0;
            m_counted_lines = 1;
        }
        m_counted_lines
            += static_cast<std::size_t>(std::count(m_text.begin() + static_cast<std::ptrdiff_t>(m_counted_to),
                m_text.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
        m_counted_to = position;
        return m_counted_lines;
    }
    // A value still open at a line beginning like an entry ("@article{") is broken: stopping there keeps one bad
    // brace from swallowing (and, entry after entry, rescanning) the rest of the file. Other lines that begin with
    // "@" are text.
    bool entry_starts_at(std::size_t position) const
    {
        if (m_text[position] != '\n' || position + 1 >= m_text.size() || m_text[position + 1] != '@')
            return false;
        auto at = position + 2;
        while (at < m_text.size() && (m_text[at] == ' ' || m_text[at] == '\t'))
            ++at;
        auto const start = at;
        while (at < m_text.size() && std::isalpha(static_cast<unsigned char>(m_text[at])))
            ++at;
        while (at < m_text.size() && (m_text[at] == ' ' || m_text[at] == '\t'))
            ++at;
        return at > start && at < m_text.size() && (m_text[at] == '{' || m_text[at] == '(');
    }

    // The text between a "{" at m_at and its matching "}", braces inside kept. As in BibTeX, every brace counts,
    // escaped or not: "{C:\}" is closed.
    std::optional<std::string_view> braced()
    {
        auto const open = m_at;
        int depth = 0;
        for (; m_at < m_text.size(); ++m_at) {
            char const c = m_text[m_at];
            if (entry_starts_at(m_at))
                return std::nullopt;
            if (c == '{')
                ++depth;
            else if (c == '}' && --depth == 0) {
                ++m_at;
                return m_text.substr(open + 1, m_at - open - 2);
            }
        }
        return std::nullopt;
    }
    std::optional<std::string_view> quoted()
    {
        auto const open = m_at++;
        int depth = 0;
        for (; m_at < m_text.size(); ++m_at) {
            char const c = m_text[m_at];
            if (c == '\\' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '"') { // Lenient: "M\"uller".
                ++m_at;
                continue;
            }
            if (entry_starts_at(m_at))
                return std::nullopt;
            if (c == '{')
                ++depth;
            else if (c == '}')
                depth = std::max(0, depth - 1);
            else if (c == '"' && depth == 0) {
                ++m_at;
                return m_text.substr(open + 1, m_at - open - 2);
            }
        }
        return std::nullopt;
    }

    // value = piece ("#" piece)*, at most `largest_value` bytes once expanded.
    // Sets `m_month_macro` when the value is one of the month macros alone, as BibTeX defines them.
    std::variant<std::string, Failure> value()
    {
        std::string result;
        bool expanded = false; // A macro's text is in it.
        std::size_t pieces = 0;
        m_month_macro = false;
        auto const append = [&](std::string_view piece) -> std::optional<Failure> {
            if (result.size() + piece.size() > largest_value)
                return Failure { expanded ? "a value is longer than 1 MiB once its @string macros are expanded"
                                          : "a value is longer than 1 MiB",
                    true };
            if (m_expanded + piece.size() > largest_file_expansion)
                return Failure { "the file's values are larger than 128 MiB together once expanded", true };
            m_expanded += piece.size();
            result += piece;
            return std::nullopt;
        };
        while (true) {
            skip_space();
            if (at_end())
                return Failure { "the file ends inside a value" };
            char const c = m_text[m_at];
            std::optional<Failure> failure;
            if (c == '{') {
                auto piece = braced();
                if (!piece)
                    return Failure { "a value's braces are not closed" };
                failure = append(*piece);
            } else if (c == '"') {
                auto piece = quoted();
                if (!piece)
                    return Failure { "a quoted value is not closed" };
                failure = append(*piece);
            } else if (c >= '0' && c <= '9') {
                auto const start = m_at;
                while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                    ++m_at;
                failure = append(m_text.substr(start, m_at - start));
            } else if (is_name_char(c)) {
                auto const macro = lower(name());
                if (m_oversized.contains(macro))
                    return Failure { "@string " + macro + " is longer than 1 MiB once expanded", true };
                if (auto const found = m_macros.find(macro); found != m_macros.end()) {
                    expanded = true;
                    failure = append(found->second);
                    m_month_macro = pieces == 0 && months().contains(found->second)
                        && lower(found->second.substr(0, 3)) == macro;
                }
                // An undefined macro reads as nothing, as BibTeX itself (with a warning) does.
            } else {
                return Failure { std::string("unexpected \"") + c + "\" where a value should be" };
            }
            if (failure)
                return *failure;
            ++pieces;
            skip_space();
            if (at_end() || m_text[m_at] != '#') {
                m_month_macro = m_month_macro && pieces == 1;
                return result;
            }
            ++m_at;
        }
    }

    std::variant<Entry, Failure> entry(std::string type, char close);
    void skip_string(char close, std::size_t start);
    void resynchronise(std::size_t from);

    std::string_view m_text;
    std::size_t m_at = 0;
    std::map<std::string, std::string> m_macros {
        { "jan", "January" },
        { "feb", "February" },
        { "mar", "March" },
        { "apr", "April" },
        { "may", "May" },
        { "jun", "June" },
        { "jul", "July" },
        { "aug", "August" },
        { "sep", "September" },
        { "oct", "October" },
        { "nov", "November" },
        { "dec", "December" },
    };
    std::set<std::string> m_oversized; // Macros whose value was refused as too long.
    bool m_month_macro = false; // Of the last value read.
    // The months' names as BibTeX's month macros give them; a file's @string may give a macro another text.
    static std::set<std::string> const& months()
    {
        static std::set<std::string> const names { "January", "February", "March", "April", "May", "June", "July",
            "August", "September", "October", "November", "December" };
        return names;
    }
    std::size_t m_expanded = 0;
    std::vector<std::string> m_skipped;
    std::vector<std::string> m_preambles;
    std::size_t m_counted_to = 0;
    std::size_t m_counted_lines = 1;
};

std::variant<Reader::Entry, Failure> Reader::entry(std::string type, char close)
{
    Entry entry { .type = std::move(type), .key = {}, .fields = {} };
    std::unordered_set<std::string> names; // A lookup per field in the list would make an entry's cost quadratic.
    skip_space();
    auto const key_start = m_at;
    while (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != close && m_text[m_at] != '\n'
        && m_text[m_at] != '=')
        ++m_at;
    entry.key = trim(m_text.substr(key_start, m_at - key_start));
    skip_space();
    if (!at_end() && m_text[m_at] == '=')
        return Failure { "the entry has no key" };
    while (true) {
        skip_space();
        if (at_end())
            return Failure { "the entry is not closed" };
        if (m_text[m_at] == close) {
            ++m_at;
            return entry;
        }
        if (m_text[m_at] != ',')
            return Failure { "a comma is missing between fields" };
        ++m_at;
        skip_space();
        if (at_end())
            return Failure { "the entry is not closed" };
        if (m_text[m_at] == close) { // A comma after the last field.
            ++m_at;
            return entry;
        }
        auto const field = lower(name());
        if (field.empty())
            return Failure { std::string("unexpected \"") + m_text[m_at] + "\" where a field name should be" };
        skip_space();
        if (at_end() || m_text[m_at] != '=')
            return Failure { "field \"" + field + "\" has no \"=\"" };
        ++m_at;
        auto content = value();
        if (auto const* failure = std::get_if<Failure>(&content))
            return *failure;
        auto& text = std::get<std::string>(content);
        entry.size += field.size() + text.size();
        if (entry.size > largest_entry)
            return Failure { "the entry is larger than 4 MiB", true };
        if (names.insert(field).second) // The first of repeated fields wins.
            entry.fields.push_back({ field, std::move(text), field == "month" && m_month_macro });
    }
}

// After a broken entry: go on at the next "@" that begins a line, the usual start of the next entry.
void Reader::resynchronise(std::size_t from)
{
    m_at = from;
    while (m_at < m_text.size()) {
        auto const found = m_text.find('@', m_at);
        if (found == std::string_view::npos) {
            m_at = m_text.size();
            return;
        }
        auto line_start = found;
        while (line_start > 0 && (m_text[line_start - 1] == ' ' || m_text[line_start - 1] == '\t'))
            --line_start;
        if (line_start == 0 || m_text[line_start - 1] == '\n' || m_text[line_start - 1] == '\r') {
            m_at = found;
            return;
        }
        m_at = found + 1;
    }
}

std::optional<int> year_of(std::string_view text)
{
    for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
        auto const digits = text.substr(at, 4);
        if (std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })
            && (at + 4 == text.size() || text[at + 4] < '0' || text[at + 4] > '9'))
            return std::stoi(std::string(digits));
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
    }
    return std::nullopt;
}

std::optional<std::string> decoded(Fields const& fields, std::initializer_list<char const*> names)
{
    for (auto const* name : names)
        if (auto const found = find_field(fields, name); found != fields.end()) {
            auto text = decode_latex(found->value);
            if (!text.empty())
                return text;
        }
    return std::nullopt;
}

// The keys a field lists ("ids = {a, b}"), as written.
std::vector<std::string> split_keys(std::string const& value)
{
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start <= value.size()) {
        auto end = value.find(',', start);
        if (end == std::string::npos)
            end = value.size();
        if (auto key = trim(std::string_view(value).substr(start, end - start)); !key.empty())
            keys.push_back(std::move(key));
        start = end + 1;
    }
    return keys;
}

ParsedReference to_reference(std::string key, std::string type, Fields fields)
{
    ParsedReference reference;
    reference.key = std::move(key);
    reference.type = std::move(type);
    reference.title = decoded(fields, { "title" }).value_or("");
    if (auto const authors = find_field(fields, "author"); authors != fields.end())
        reference.authors = split_bibtex_names(authors->value);
    else if (auto const editors = find_field(fields, "editor"); editors != fields.end())
        reference.authors = split_bibtex_names(editors->value);
    if (auto const year = decoded(fields, { "year", "date" }))
        reference.year = year_of(*year);
    reference.venue = decoded(
        fields, { "journal", "journaltitle", "booktitle", "howpublished", "publisher", "school", "institution" });
    if (!reference.venue) {
        auto const archive = decoded(fields, { "archiveprefix", "eprinttype" });
        if (archive && lower(*archive) == "arxiv")
            reference.venue = "arXiv";
    }
    auto const verbatim = [&](char const* name) -> std::optional<std::string> {
        auto const found = find_field(fields, name);
        if (found == fields.end())
            return std::nullopt;
        auto text = decode_verbatim(found->value);
        return text.empty() ? std::nullopt : std::optional(std::move(text));
    };
    reference.doi = verbatim("doi");
    reference.abstract = decoded(fields, { "abstract" });
    reference.url = verbatim("url");
    if (auto const ids = find_field(fields, "ids"); ids != fields.end()) {
        reference.aliases = split_keys(decode_verbatim(ids->value));
        fields.erase(ids);
    }
    reference.fields = std::move(fields);
    return reference;
}

// The keys a field lists ("xdata = {a, b}"), lower case as entries are looked up.
std::vector<std::string> listed_keys(std::string const& value)
{
    auto keys = split_keys(value);
    for (auto& key : keys)
        key = lower(key);
    return keys;
}

ParsedFile Reader::read()
{
    std::vector<Entry> entries;
    while (true) {
        auto const found = m_text.find('@', m_at);
        if (found == std::string_view::npos)
            break;
        auto const start = found;
        m_at = found + 1;
        skip_space();
        auto const type = lower(name());
        skip_space();
        if (type.empty() || at_end() || (m_text[m_at] != '{' && m_text[m_at] != '('))
            continue; // An "@" in the text between entries, which BibTeX ignores.
        char const close = m_text[m_at] == '{' ? '}' : ')';
        if (type == "comment") {
            if (close == '}') {
                if (!braced())
                    resynchronise(m_at);
            } else {
                resynchronise(m_at);
            }
            continue;
        }
        if (type == "preamble") {
            ++m_at;
            auto content = value();
            skip_space();
            if (std::holds_alternative<Failure>(content) || at_end() || m_text[m_at] != close) {
                m_skipped.push_back("line " + std::to_string(line_of(start)) + ": a @preamble is not closed");
                resynchronise(m_at);
            } else {
                ++m_at;
                if (auto& text = std::get<std::string>(content); !trim(text).empty())
                    m_preambles.push_back(std::move(text));
            }
            continue;
        }
        ++m_at;
        if (type == "string") {
            skip_space();
            auto const macro = lower(name());
            skip_space();
            std::optional<std::string> failure;
            if (macro.empty() || at_end() || m_text[m_at] != '=') {
                failure = "a @string has no name or \"=\"";
            } else {
                ++m_at;
                auto content = value();
                skip_space();
                if (auto const* broken = std::get_if<Failure>(&content)) {
                    failure = broken->reason;
                    if (broken->oversized)
                        m_oversized.insert(macro);
                }
                else if (at_end() || m_text[m_at] != close)
                    failure = "a @string is not closed";
                else {
                    ++m_at;
                    m_macros[macro] = std::get<std::string>(std::move(content));
                }
            }
            if (failure) {
                m_skipped.push_back("line " + std::to_string(line_of(start)) + ": " + *failure);
                resynchronise(m_at);
            }
            continue;
        }
        auto parsed = entry(type, close);
        if (auto* failure = std::get_if<Failure>(&parsed)) {
            m_skipped.push_back("line " + std::to_string(line_of(start)) + ": " + failure->reason);
            resynchronise(start + 1);
            continue;
        }
        auto& read = std::get<Entry>(parsed);
        read.line = line_of(start);
        if (read.type == "set")
            m_skipped.push_back(
                "line " + std::to_string(read.line) + ": a @set only groups other entries; it is not a work");
        else if (read.type == "xdata")
            m_skipped.push_back("line " + std::to_string(read.line)
                + ": an @xdata entry only holds fields for other entries; it is not a work");
        if (read.type != "set")
            entries.push_back(std::move(read));
    }

    // xdata and crossref: a field the entry lacks comes from the entries it points to, crossref links followed in a
    // chain (a loop stops where it closes), fields of the same name only; a book's or proceedings' title becomes the
    // booktitle of a part of it, as biblatex has it, never an article's. The entry stands alone wherever it is written
    // out; its crossref is kept, for an export that holds the parent too, xdata dropped. Most files have no links:
    // then no entry is looked up, and each moves its fields on rather than copying them.
    bool const linked = std::ranges::any_of(entries, [](Entry const& entry) {
        return find_field(entry.fields, "crossref") != entry.fields.end()
            || find_field(entry.fields, "xdata") != entry.fields.end();
    });
    std::map<std::string, Entry const*> by_key;
    if (linked)
        for (auto const& entry : entries)
            by_key.emplace(lower(entry.key), &entry);
    ParsedFile file;
    file.skipped = std::move(m_skipped);
    file.preambles = std::move(m_preambles);
    file.references.reserve(entries.size());
    for (auto& entry : entries) {
        if (entry.type == "xdata")
            continue;
        if (!linked) {
            file.references.push_back(to_reference(entry.key, entry.type, std::move(entry.fields)));
            continue;
        }
        // What an entry takes from others counts against the same bounds as its own fields: a parent of a few MiB
        // copied into thousands of children would otherwise take gigabytes.
        Fields fields = entry.fields;
        std::unordered_set<std::string> names;
        for (auto const& field : fields)
            names.insert(field.name);
        std::size_t size = entry.size;
        std::size_t inherited = 0;
        std::optional<std::string> refused;
        auto const inherit = [&](Fields const& from, bool title_as_booktitle) {
            for (auto const& field : from) {
                if (refused)
                    return;
                auto const name = field.name == "title" && title_as_booktitle ? std::string("booktitle") : field.name;
                if (field.name == "crossref" || field.name == "xdata" || !names.insert(name).second)
                    continue;
                size += name.size() + field.value.size();
                inherited += name.size() + field.value.size();
                if (size > largest_entry)
                    refused = "the entry is larger than 4 MiB with the fields it takes from crossref or xdata";
                else if (m_expanded + inherited > largest_file_expansion)
                    refused = "the file's values are larger than 128 MiB together once expanded";
                else
                    fields.push_back({ name, field.value, field.month_macro });
            }
        };
        if (auto const xdata = find_field(entry.fields, "xdata"); xdata != entry.fields.end())
            for (auto const& key : listed_keys(decode_verbatim(xdata->value)))
                if (auto const source = by_key.find(key); source != by_key.end() && source->second->type == "xdata")
                    inherit(source->second->fields, false);
        std::set<Entry const*> seen { &entry };
        Entry const* at = &entry;
        for (int link = 0; link < longest_chain && !refused; ++link) {
            auto const crossref = find_field(at->fields, "crossref");
            if (crossref == at->fields.end())
                break;
            auto const parent = by_key.find(lower(decode_verbatim(crossref->value)));
            if (parent == by_key.end() || !seen.insert(parent->second).second)
                break;
            at = parent->second;
            inherit(at->fields, title_is_booktitle(entry.type, at->type));
        }
        if (refused) {
            file.skipped.push_back("line " + std::to_string(entry.line) + ": " + *refused);
            continue;
        }
        m_expanded += inherited;
        std::erase_if(fields, [](EntryField const& field) { return field.name == "xdata"; });
        file.references.push_back(to_reference(entry.key, entry.type, std::move(fields)));
    }
    return file;
}

}

std::vector<std::string> split_bibtex_names(std::string_view field)
{
    std::vector<std::string> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t at = 0; at < field.size(); ++at) {
        char const c = field[at];
        if (c == '{')
            ++depth;
        else if (c == '}')
            depth = std::max(0, depth - 1);
        else if (depth == 0 && is_space(c) && at + 4 < field.size() && lower(field.substr(at + 1, 3)) == "and"
            && is_space(field[at + 4])) {
            parts.emplace_back(field.substr(start, at - start));
            start = at + 5;
            at += 4;
        }
    }
    parts.emplace_back(field.substr(start));

    std::vector<std::string> names;
    for (auto const& part : parts) {
        // "Family, Given" (or "von Family, Jr, Given") at depth 0 becomes "Given Family".
        std::vector<std::string_view> pieces;
        int level = 0;
        std::size_t from = 0;
        for (std::size_t at = 0; at < part.size(); ++at) {
            if (part[at] == '{')
                ++level;
            else if (part[at] == '}')
                level = std::max(0, level - 1);
            else if (part[at] == ',' && level == 0) {
                pieces.push_back(std::string_view(part).substr(from, at - from));
                from = at + 1;
            }
        }
        pieces.push_back(std::string_view(part).substr(from));
        std::string name;
        if (pieces.size() == 1)
            name = decode_latex(pieces[0]);
        else {
            auto const given = decode_latex(pieces.back());
            auto const family = decode_latex(pieces[0]);
            auto const suffix = pieces.size() > 2 ? decode_latex(pieces[1]) : std::string();
            name = name_in_written_order(family, given);
            if (!suffix.empty())
                name += ", " + suffix;
        }
        if (!name.empty() && lower(name) != "others")
            names.push_back(std::move(name));
    }
    return names;
}

ParsedFile parse_bibtex(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return Reader(text).read();
}

}
