/*
 * Reads RIS text line by line into references. parse_ris first learns the file's tag style from
 * its first TY line, then splits the text on CR, LF or CRLF. It gathers each record's tags and
 * values in file order until an ER line, the next TY line or the end of the text. A line that is
 * not a tag line extends the last value. Size bounds can refuse a record, after which the rest of
 * its lines are dropped and the reason is reported. to_reference strips markup, derives the
 * reference's title, authors, year, venue, DOI, key and BibTeX type, and lets bibtex_fields map
 * the same tags onto BibTeX fields.
 */
#include "references/ris_parser.h"
#include "references/latex_text.h"
#include "references/reference_identity.h"
#include <algorithm>

namespace fenk::engine {

namespace {

// Returns a view into the argument, so it must not outlive the text; an all-blank input gives an
// empty view.
std::string_view trimmed(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return {};
    auto const last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

std::string trim(std::string_view text) { return std::string(trimmed(text)); }

// As a BibTeX entry's: far above what real records hold, far below what would exhaust memory.
constexpr std::size_t largest_value = 1024 * 1024;
constexpr std::size_t largest_record = 4 * 1024 * 1024;

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

using Record = std::vector<std::pair<std::string, std::string>>; // Tag and value, in file order.

// The tag list is a priority order: the first tag with a non-empty value wins whatever the file
// order. For a record holding T1 "A" and then TI "B", the tags {TI, T1} give "B".
std::optional<std::string> first_of(Record const& record, std::initializer_list<char const*> tags)
{
    for (auto const* tag : tags)
        for (auto const& [name, value] : record)
            if (name == tag && !value.empty())
                return value;
    return std::nullopt;
}

// Unlike first_of, values come out in file order, so authors under AU and A1 stay interleaved as
// they were written.
std::vector<std::string> all_of(Record const& record, std::initializer_list<char const*> tags)
{
    std::vector<std::string> values;
    for (auto const& [name, value] : record)
        if (!value.empty() && std::ranges::find_if(tags, [&](char const* tag) { return name == tag; }) != tags.end())
            values.push_back(value);
    return values;
}

// Scans from every position, so "c. 2019" gives 2019, and for "12345" the first window wins: 1234.
std::optional<int> leading_year(std::string_view text)
{
    // "2019///", "2019/05/01/", "2019-05": the first four digits in a row.
    for (std::size_t at = 0; at + 4 <= text.size(); ++at)
        if (std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                text.begin() + static_cast<std::ptrdiff_t>(at + 4), is_digit))
            return std::stoi(std::string(text.substr(at, 4)));
    return std::nullopt;
}

// The month of "2019/05/01/" or "2019-05", 1 to 12.
std::optional<int> month_of(std::string_view date)
{
    // Needs a "/" or "-" at index 4 and a digit at 5; the first four characters are not checked.
    // "2019/5/1" gives 5 from a single digit, "2019/13" is out of range, and "2019///" has no
    // month.
    if (date.size() < 7 || !is_digit(date[5]) || !(date[4] == '/' || date[4] == '-'))
        return std::nullopt;
    auto const month = date.size() > 6 && is_digit(date[6]) ? (date[5] - '0') * 10 + (date[6] - '0') : date[5] - '0';
    return month >= 1 && month <= 12 ? std::optional(month) : std::nullopt;
}

// "Smith, John A." → "John A. Smith"; "Smith, J., Jr." → "J. Smith, Jr."; a name without a comma stays.
std::string given_first(std::string const& name)
{
    // Only the first comma splits off the family name, and a second comma splits off the suffix.
    // Any further commas stay inside the suffix.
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
    // Passing through name_in_written_order lets Chinese, Japanese and Korean names keep
    // family-first order without a blank.
    auto out = name_in_written_order(family, given);
    if (!suffix.empty())
        out += ", " + suffix;
    return out;
}

// A RIS name ("Family, Given, Suffix") in BibTeX's order ("Family, Suffix, Given"), escaped.
std::string bibtex_name(std::string const& name)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at every comma, so a trailing comma gives an empty last part. With fewer than three
    // parts the name is kept exactly as written ("Doe, Jane"); from a fourth part on, the extras
    // are dropped.
    while (start <= name.size()) {
        auto end = name.find(',', start);
        if (end == std::string::npos)
            end = name.size();
        parts.push_back(trim(std::string_view(name).substr(start, end - start)));
        start = end + 1;
    }
    std::string text = parts.size() >= 3 ? parts[0] + ", " + parts[2] + ", " + parts[1] : name;
    auto escaped = escape_bibtex(text);
    // " and " inside one name would read as two authors.
    auto lowered = escaped;
    // The name is lowered only for this search, so " AND " also triggers the braces, while the
    // escaped text keeps its case.
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered.find(" and ") != std::string::npos ? "{" + escaped + "}" : escaped;
}

std::string_view bibtex_type(std::string_view ris_type)
{
    // The match is exact and case-sensitive. A lower-case type value, an unlisted type such as
    // "GEN" or "ELEC", and an empty one all give "misc".
    static constexpr std::pair<std::string_view, std::string_view> types[] = { { "JOUR", "article" },
        { "JFULL", "article" }, { "EJOUR", "article" }, { "MGZN", "article" }, { "NEWS", "article" },
        { "INPR", "article" }, { "ABST", "article" }, { "BOOK", "book" }, { "EBOOK", "book" }, { "EDBOOK", "book" },
        { "CHAP", "incollection" }, { "ECHAP", "incollection" }, { "CONF", "inproceedings" },
        { "CPAPER", "inproceedings" }, { "THES", "phdthesis" }, { "RPRT", "techreport" }, { "UNPB", "unpublished" },
        { "MANSCPT", "unpublished" } };
    for (auto const& [from, to] : types)
        if (from == ris_type)
            return to;
    return "misc";
}

// Indexed by month − 1; month_of only yields 1 to 12.
constexpr char const* month_names[]
    = { "January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
          "December" };

// The record's fields as a BibTeX entry of `type` would hold them.
std::vector<EntryField> bibtex_fields(Record const& record, std::string_view type)
{
    std::vector<EntryField> fields;
    // The field_value check skips a name already added, so the order of the add calls below is
    // both the priority among tags and the order of the written fields. Values are escaped unless
    // `verbatim` is set.
    auto const add = [&](char const* name, std::optional<std::string> const& value, bool verbatim = false) {
        if (value && !value->empty() && !field_value(fields, name))
            fields.push_back({ name, verbatim ? *value : escape_bibtex(*value) });
    };
    auto const names = [&](std::initializer_list<char const*> tags) -> std::optional<std::string> {
        std::string joined;
        for (auto const& name : all_of(record, tags))
            joined += (joined.empty() ? "" : " and ") + bibtex_name(name);
        return joined.empty() ? std::nullopt : std::optional(joined);
    };
    bool const in_book = type == "incollection" || type == "inproceedings";
    bool const is_book = type == "book";
    add("author", names({ "AU", "A1" }));
    add("editor", names({ "ED", "A2" }));
    // A record with only a short title ("ST") is titled by it.
    add("title", first_of(record, is_book ? std::initializer_list<char const*> { "TI", "T1", "BT", "CT", "ST" }
                                          : std::initializer_list<char const*> { "TI", "T1", "CT", "ST" }));
    if (in_book)
        add("booktitle", first_of(record, { "T2", "BT" }));
    else if (is_book)
        add("series", first_of(record, { "T2" }));
    else if (type == "article")
        add("journal", first_of(record, { "JO", "JF", "T2", "JA", "J2" }));
    // For a book whose T2 already filled series, the T3 value is ignored.
    add("series", first_of(record, { "T3" }));
    auto const date = first_of(record, { "PY", "Y1", "DA" });
    if (auto const year = date ? leading_year(*date) : std::nullopt)
        add("year", std::to_string(*year));
    // The year comes from the first date tag, but the month from any of them. With PY "2019///"
    // and DA "2019/05/01/", the month is May.
    for (auto const& text : all_of(record, { "PY", "Y1", "DA" }))
        if (auto const month = month_of(text)) {
            add("month", month_names[*month - 1]);
            break;
        }
    add("volume", first_of(record, { "VL" }));
    add("number", first_of(record, { "IS" }));
    if (auto const start = first_of(record, { "SP" })) {
        auto const end = first_of(record, { "EP" });
        // SP "12" with EP "15" gives "12--15". An SP that already holds a hyphen, or an EP equal
        // to it, is kept alone. Both parts are escaped here, hence verbatim, so nothing is escaped
        // twice.
        add("pages",
            end && *end != *start && start->find('-') == std::string::npos
                ? escape_bibtex(*start) + "--" + escape_bibtex(*end)
                : escape_bibtex(*start),
            true);
    }
    add("edition", first_of(record, { "ET" }));
    // RIS has one publisher tag; BibTeX names it after the entry type.
    if (type == "phdthesis")
        add("school", first_of(record, { "PB" }));
    else if (type == "techreport")
        add("institution", first_of(record, { "PB" }));
    else
        add("publisher", first_of(record, { "PB" }));
    add("address", first_of(record, { "CY", "PP" }));
    add(is_book || type == "incollection" ? "isbn" : "issn", first_of(record, { "SN" }));
    // DOI and URL are kept verbatim so that "_" and "~" survive unescaped.
    add("doi", first_of(record, { "DO" }), true);
    add("url", first_of(record, { "UR", "L2" }), true);
    add("abstract", first_of(record, { "AB", "N2" }));
    if (auto const keywords = all_of(record, { "KW" }); !keywords.empty()) {
        std::string joined;
        for (auto const& keyword : keywords)
            joined += (joined.empty() ? "" : ", ") + keyword;
        // The keywords are joined first, then escaped once as a whole.
        add("keywords", joined);
    }
    add("note", first_of(record, { "N1" }));
    add("language", first_of(record, { "LA" }));
    add("shorttitle", first_of(record, { "ST" }));
    add("urldate", first_of(record, { "Y2" }));
    return fields;
}

// Takes the record by value because it rewrites the marked-up values in place. Both the reference
// and its BibTeX fields then read the cleaned text.
ParsedReference to_reference(Record record)
{
    // Titles, venues and abstracts are often exported with HTML markup, or braces a BibTeX converter left.
    static constexpr std::string_view marked_up[]
        = { "TI", "T1", "T2", "T3", "BT", "CT", "JO", "JF", "JA", "J2", "AB", "N2", "ST" };
    for (auto& [tag, value] : record)
        if (std::ranges::find(marked_up, tag) != std::end(marked_up))
            value = markup_text(value);
    ParsedReference reference;
    // BT is a title candidate here for every type, not only books as in bibtex_fields.
    reference.title = first_of(record, { "TI", "T1", "CT", "BT", "ST" }).value_or("");
    for (auto const& name : all_of(record, { "AU", "A1" }))
        reference.authors.push_back(given_first(name));
    if (auto const date = first_of(record, { "PY", "Y1", "DA" }))
        reference.year = leading_year(*date);
    reference.venue = first_of(record, { "JO", "JF", "T2", "BT", "J2", "JA", "PB" });
    // A book titled only by BT would otherwise name itself as its venue, so the search is repeated
    // without BT. Failing a journal or series, the publisher serves as venue.
    if (reference.venue && *reference.venue == reference.title)
        reference.venue = first_of(record, { "JO", "JF", "T2", "J2", "JA", "PB" });
    // The DOI is stored as written, resolver prefix included; it is not normalised here.
    reference.doi = first_of(record, { "DO" });
    reference.abstract = first_of(record, { "AB", "N2" });
    reference.url = first_of(record, { "UR", "L2" });
    reference.type = bibtex_type(first_of(record, { "TY" }).value_or(""));
    // The type must be set first, because bibtex_fields chooses journal, booktitle, school, isbn
    // and the like from it.
    reference.fields = bibtex_fields(record, reference.type);
    // A database's accession number ("2020-30720-001", "2006713348") is no key a manuscript would cite: the key is
    // then made from the author, year and title, as for a BibTeX entry without one.
    reference.key = first_of(record, { "ID" }).value_or("");
    if (std::ranges::none_of(reference.key, [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
        reference.key.clear();
    return reference;
}

// Only ASCII letters change; everything else passes through.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}

std::optional<std::string> ris_tag(std::string_view line, RisTagStyle style)
{
    auto at = line.find_first_not_of(" \t");
    // Leading blanks disqualify a line unless the style is indented; an all-blank line is never a
    // tag line.
    if (at == std::string_view::npos || (at > 0 && !style.indented))
        return std::nullopt;
    line.remove_prefix(at);
    if (line.size() < 3)
        return std::nullopt;
    auto const letter = [&](char c) { return is_upper(c) || (style.lower_case && c >= 'a' && c <= 'z'); };
    if (!letter(line[0]) || !(letter(line[1]) || is_digit(line[1])))
        return std::nullopt;
    std::size_t dash = 2;
    while (dash < line.size() && line[dash] == ' ')
        ++dash;
    // At least one space must separate the tag from "-": "AU- x" fails with dash still 2. A line
    // that ends before any "-" also fails.
    if (dash == 2 || dash >= line.size() || line[dash] != '-')
        return std::nullopt;
    // After "-" there must be a blank or the end of the line, so "AU  -x" and prose such as
    // "Abstract text - with dash" are not tags.
    if (dash + 1 < line.size() && line[dash + 1] != ' ' && line[dash + 1] != '\t')
        return std::nullopt;
    return std::string { upper(line[0]), upper(line[1]) };
}

std::optional<RisTagStyle> ris_tag_style(std::string_view text)
{
    std::size_t at = 0;
    // Splits only on LF, so a CR stays at a line's end; the tag test looks only at the line's
    // start.
    while (at < text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3);
        auto const first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            continue;
        // The style is guessed from the line's first non-blank character and its indentation, then
        // confirmed only if that line parses as TY. A file whose first TY is plain therefore reads
        // later lower-case or indented tag lines as continuation text.
        RisTagStyle const style { .lower_case = line[first] == 't', .indented = first > 0 };
        if (ris_tag(line, style) == "TY" && (line[first + 1] == 'Y' || line[first + 1] == 'y'))
            return style;
    }
    return std::nullopt;
}

ParsedFile parse_ris(std::string_view text)
{
    // The mark is removed before style detection, so the first line can still start a record.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // Without any TY line, the plain style is used; no record then ever opens and the file comes
    // back empty.
    auto const style = ris_tag_style(text).value_or(RisTagStyle {});
    ParsedFile file;
    std::optional<Record> record;
    std::size_t record_line = 0;
    // An index rather than a reference, because emplace_back may reallocate the record; it stays
    // valid since a record only grows until finish.
    std::optional<std::size_t> last_value; // The field that a continuation line extends.
    std::size_t record_size = 0;
    std::optional<std::string> refused; // Why the record is skipped; the rest of it is not kept.
    // record_line is the line of the record's TY, so every message points there. An unclosed
    // record is warned about even when it was refused.
    auto finish = [&](bool closed) {
        auto reference = refused ? ParsedReference() : to_reference(*record);
        if (refused)
            file.skipped.push_back("line " + std::to_string(record_line) + ": " + *refused);
        else if (reference.title.empty() && reference.authors.empty() && !reference.doi)
            file.skipped.push_back("line " + std::to_string(record_line) + ": the record has no title, authors or DOI");
        else
            file.references.push_back(std::move(reference));
        if (!closed)
            file.warnings.push_back(
                "line " + std::to_string(record_line) + ": the record has no \"ER  -\" line (read anyway)");
        record.reset();
        last_value.reset();
        refused.reset();
    };
    // Whether a value of `value` bytes fits, and `bytes` more the record; else the record is refused.
    auto fits = [&](std::size_t value, std::size_t bytes) {
        if (refused)
            return false;
        if (value > largest_value)
            refused = "a value is longer than 1 MiB";
        else if (record_size + bytes > largest_record)
            refused = "the record is larger than 4 MiB";
        else
            record_size += bytes;
        return !refused;
    };

    std::size_t line_number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        auto const line = text.substr(at, end - at);
        // CRLF is taken as a single break, so line numbers match what an editor shows. A lone CR
        // or LF also ends a line.
        at = end + (text.substr(end).starts_with("\r\n") ? 2 : 1);
        ++line_number;

        auto const tag = ris_tag(line, style);
        if (!tag) {
            auto const continued = trimmed(line);
            // A blank line is skipped without ending the continuation, so a value may resume after
            // it.
            if (record && last_value && !continued.empty()) {
                auto& value = (*record)[*last_value].second;
                // The check covers the joined length: the value, one blank and the new text.
                if (!fits(value.size() + 1 + continued.size(), continued.size() + 1))
                    continue;
                // A tag line with an empty value ("AB  -") is continued without a leading blank.
                if (!value.empty())
                    value += ' ';
                value += continued;
            }
            continue;
        }
        // The first "-" is the tag's own dash, because ris_tag admitted only blanks, letters and
        // digits before it.
        auto const content = trimmed(line.substr(line.find('-') + 1));
        if (*tag == "TY") {
            // A new TY closes any open record as unclosed. last_value stays unset afterwards, so
            // text right under a TY line is not added to the type.
            if (record)
                finish(false);
            record.emplace();
            record_size = 0;
            record_line = line_number;
            if (fits(content.size(), content.size() + tag->size()))
                record->emplace_back(*tag, content);
            continue;
        }
        if (!record) {
            // Clearing it stops a later untagged line from extending a value of the record that
            // already ended.
            last_value.reset();
            continue; // Header lines before the first record, or fields after a stray "ER".
        }
        if (*tag == "ER") {
            finish(true);
            continue;
        }
        if (!fits(content.size(), content.size() + tag->size())) {
            // Unsetting it keeps the refused field's continuation lines from being appended to the
            // previous field.
            last_value.reset();
            continue;
        }
        record->emplace_back(*tag, content);
        last_value = record->size() - 1;
    }
    // A record still open when the text ends is kept, with a warning that it had no ER.
    if (record)
        finish(false);
    return file;
}

}
