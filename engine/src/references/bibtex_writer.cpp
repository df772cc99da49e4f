#include "references/bibtex_writer.h"
#include "references/latex_text.h"
#include "references/reference_identity.h"
#include "base/text.h"
#include <cctype>
#include <set>

namespace fenk::engine {

namespace {

// "Given Family" as written; a name holding " and " is braced so that it reads back as one author, and a name
// with a suffix ("Given Family, Jr.") takes BibTeX's "Family, Jr., Given" form.
std::string author_text(std::string const& name)
{
    std::string lowered = name;
    for (auto& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowered.find(" and ") != std::string::npos)
        return "{" + escape_bibtex(name) + "}";
    auto const comma = name.find(',');
    if (comma == std::string::npos)
        return escape_bibtex(name);
    auto const full = std::string_view(name).substr(0, comma);
    auto const suffix = std::string_view(name).substr(comma + 1);
    auto const blank = full.rfind(' ');
    if (blank == std::string_view::npos)
        return "{" + escape_bibtex(name) + "}";
    return escape_bibtex(full.substr(blank + 1)) + "," + escape_bibtex(suffix) + ", "
        + escape_bibtex(full.substr(0, blank));
}

void field(std::string& out, std::string_view name, std::string const& value)
{
    out += "  ";
    out += name;
    out += " = {";
    out += value;
    out += "},\n";
}

std::string join_aliases(std::vector<std::string> const& aliases)
{
    std::string text;
    for (auto const& alias : aliases)
        text += (text.empty() ? "" : ", ") + alias;
    return text;
}

bool balanced(std::string_view value)
{
    int depth = 0;
    for (char c : value) {
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

std::string authors_text(std::vector<std::string> const& authors)
{
    std::string text;
    for (auto const& author : authors)
        text += (text.empty() ? "" : " and ") + author_text(author);
    return text;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The key an entry's crossref names, in lower case, as BibTeX compares keys; "" without one.
std::string crossref_key(BibtexRecord const& record)
{
    auto const* value = field_value(record.fields, "crossref");
    return value ? lower(trim_white_space(*value)) : std::string();
}

// The imported entry as it was read, under the library's key, with what its record knows and the entry lacks. Its
// crossref is written when the entry it names is written too; the entry holds what it took from it either way.
void write_entry(std::string& out, BibtexRecord const& record, std::set<std::string> const& keys)
{
    auto const lacks = [&](char const* name) { return !field_value(record.fields, name); };
    out += "@" + record.type + "{" + record.citekey + ",\n";
    if (lacks("title") && !record.title.empty())
        field(out, "title", "{" + escape_bibtex(record.title) + "}");
    if (lacks("author") && lacks("editor") && !record.authors.empty())
        field(out, "author", authors_text(record.authors));
    for (auto const& [name, value, month_macro] : record.fields) {
        if (name == "crossref" && !keys.contains(lower(trim_white_space(value))))
            continue;
        if (month_macro)
            out += "  " + name + " = " + lower(value.substr(0, 3)) + ",\n";
        else
            field(out, name, balanced(value) ? value : escape_bibtex(decode_latex(value)));
    }
    if (lacks("year") && lacks("date") && record.year)
        field(out, "year", std::to_string(*record.year));
    if (lacks("doi") && record.doi)
        field(out, "doi", escape_bibtex(*record.doi));
}

}

std::vector<BibtexRecord> copies_under_aliases(BibtexRecord const& record)
{
    std::vector<BibtexRecord> copies;
    for (auto const& alias : record.aliases) {
        auto& copy = copies.emplace_back(record);
        copy.citekey = alias;
        copy.aliases.clear();
    }
    return copies;
}

std::string write_bibtex(
    std::vector<BibtexRecord> const& given, std::vector<std::string> const& preambles, MergedKeys merged_keys)
{
    std::string out;
    for (auto const& preamble : preambles) // Kept as its file wrote it: its braces balance, as BibTeX requires.
        out += "@preamble{{" + (balanced(preamble) ? preamble : escape_bibtex(preamble)) + "}}\n";
    // BibTeX reads a crossref only to an entry later in the file: entries others name come last.
    std::set<std::string> keys;
    std::set<std::string> named;
    for (auto const& record : given) {
        keys.insert(lower(record.citekey));
        if (auto key = crossref_key(record); !key.empty())
            named.insert(std::move(key));
    }
    std::vector<BibtexRecord const*> records;
    for (auto const& record : given)
        if (!named.contains(lower(record.citekey)))
            records.push_back(&record);
    for (auto const& record : given)
        if (named.contains(lower(record.citekey)))
            records.push_back(&record);
    auto const write_record = [&](BibtexRecord const& record) {
        if (!out.empty())
            out += '\n';
        if (!record.type.empty()) {
            write_entry(out, record, keys);
            if (!record.aliases.empty())
                field(out, "ids", join_aliases(record.aliases));
            if (out.ends_with(",\n"))
                out.erase(out.size() - 2, 1);
            out += "}\n";
            return;
        }
        auto const type = record.venue ? classify_venue(*record.venue) : VenueType::Journal;
        switch (type) {
        case VenueType::Conference:
            out += "@inproceedings{";
            break;
        case VenueType::Preprint:
            out += "@misc{";
            break;
        case VenueType::Journal:
            out += "@article{";
            break;
        }
        out += record.citekey + ",\n";
        field(out, "title", "{" + escape_bibtex(record.title) + "}");
        if (!record.authors.empty())
            field(out, "author", authors_text(record.authors));
        if (record.year)
            field(out, "year", std::to_string(*record.year));
        if (record.venue) {
            char const* name = type == VenueType::Conference ? "booktitle"
                : type == VenueType::Preprint                ? "howpublished"
                                                             : "journal";
            field(out, name, escape_bibtex(*record.venue));
        }
        if (record.doi)
            field(out, "doi", escape_bibtex(*record.doi));
        if (record.url)
            field(out, "url", escape_bibtex(*record.url));
        if (record.abstract)
            field(out, "abstract", escape_bibtex(*record.abstract));
        if (!record.aliases.empty())
            field(out, "ids", join_aliases(record.aliases));
        out.erase(out.size() - 2, 1); // The last field's comma.
        out += "}\n";
    };
    for (auto const* record : records) {
        write_record(*record);
        if (merged_keys != MergedKeys::IdsAndCopies)
            continue;
        // Right after the paper's own, so that reading the file back finds each copy to be that paper.
        for (auto const& copy : copies_under_aliases(*record))
            write_record(copy);
    }
    return out;
}

}
