#pragma once
// One reference as read from a BibTeX or RIS file, its LaTeX already decoded to plain UTF-8, beside the entry as the
// file wrote it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// One field of an entry: lower-case name, and the value's LaTeX as written (@string macros expanded); a RIS value
// is escaped into that form.
struct EntryField {
    std::string name;
    std::string value;
    // The file gave the value as one of BibTeX's month macros, bare (`month = sep`): written back so, as styles and
    // biber read a month; `value` holds its text ("September").
    bool month_macro = false;
    friend bool operator==(EntryField const&, EntryField const&) = default;
};

struct ParsedReference {
    std::string key; // The entry's own key (a RIS record's ID); may be empty.
    std::string type; // The BibTeX entry type in lower case; a RIS record's type mapped to one.
    std::vector<EntryField> fields; // Every field, in file order, crossref and xdata fields filled in.
    std::string title;
    std::vector<std::string> authors; // "Given Family", in order.
    std::optional<int> year;
    std::optional<std::string> venue;
    std::optional<std::string> doi; // As written; the store normalises it.
    std::optional<std::string> abstract;
    std::optional<std::string> url;
    std::vector<std::string> aliases; // Other keys of the work: biblatex's `ids`, which is not kept as a field.
};

// The value of a field, when the entry has it.
inline std::string const* field_value(std::vector<EntryField> const& fields, std::string_view name)
{
    for (auto const& field : fields)
        if (field.name == name)
            return &field.value;
    return nullptr;
}

// What a parser read: the references, a sentence for each entry it had to skip ("line 12: …"), and notes on entries
// it read despite a fault.
struct ParsedFile {
    std::vector<ParsedReference> references;
    std::vector<std::string> preambles; // Each @preamble's text, @string macros expanded, in file order.
    std::vector<std::string> skipped;
    std::vector<std::string> warnings;
};

}
