/*
 * Turns user text into a folder name and finds a name not yet taken beside existing entries.
 * filter_name_chars drops or replaces troublesome bytes; sanitize_name then collapses white space,
 * removes leading dots and trailing dots and spaces, and caps the length in characters;
 * unique_child_name numbers the name until nothing of that name exists.
 */
#include "project/project_paths.h"
#include "base/text.h"
#include <sys/stat.h>
#include <vector>

namespace fenk {

void filter_name_chars(std::string_view text, std::string& out)
{
    // Byte by byte: every byte of a multi-byte UTF-8 sequence is above 0x7F and is copied.
    for (char const c : text) {
        // Listed punctuation and control bytes below 0x20 are dropped; slashes become spaces, so
        // "a/b" gives "a b" rather than a path.
        switch (c) {
        case '"':
        case '*':
        case ':':
        case '<':
        case '>':
        case '?':
        case '|':
            continue;
        case '/':
        case '\\':
            out += ' ';
            continue;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                continue;
            out += c;
        }
    }
}

std::string sanitize_name(std::string_view text, std::size_t max_characters)
{
    std::string filtered;
    filter_name_chars(text, filtered);

    // Counted in characters, not bytes: a limit of any script keeps whole characters.
    std::vector<char32_t> characters;
    for (std::size_t at = 0; at < filtered.size();) {
        char32_t const c = next_code_point(filtered, at);
        // Any run of white space becomes one space: "a \t b" gives "a b".
        if (is_white_space(c)) {
            if (characters.empty() || characters.back() != U' ')
                characters.push_back(U' ');
        } else {
            characters.push_back(c);
        }
    }
    auto const trim = [&] {
        while (!characters.empty() && characters.back() == U' ')
            characters.pop_back();
        std::size_t leading = 0;
        while (leading < characters.size() && characters[leading] == U' ')
            ++leading;
        characters.erase(characters.begin(), characters.begin() + static_cast<std::ptrdiff_t>(leading));
    };
    trim();
    // Leading dots go, so the result never starts with a dot, which also rules out "." and "..".
    std::size_t dots = 0;
    while (dots < characters.size() && characters[dots] == U'.')
        ++dots;
    characters.erase(characters.begin(), characters.begin() + static_cast<std::ptrdiff_t>(dots));
    // The cap comes after the leading cleanup; dots or spaces exposed at the cut are stripped
    // next.
    if (characters.size() > max_characters)
        characters.resize(max_characters);
    while (!characters.empty() && (characters.back() == U'.' || characters.back() == U' '))
        characters.pop_back();
    trim(); // Dropping the dots of ". name" leaves a leading space.

    std::string name;
    for (char32_t const c : characters)
        append_utf8(name, c);
    return name;
}

// Entry names are capped at 80 characters.
std::string sanitize_entry_name(std::string_view text) { return sanitize_name(text, 80); }

static bool names_an_entry(std::filesystem::path const& path)
{
    struct stat info;
    // stat follows links, so a dangling link counts as a free name.
    return ::stat(path.c_str(), &info) == 0;
}

std::string unique_child_name(std::filesystem::path const& folder, std::string const& name)
{
    if (!names_an_entry(folder / name))
        return name;
    // Numbering starts at 2: with "My Paper" taken the result is "My Paper 2", then "My Paper 3".
    for (unsigned long long n = 2;; ++n) {
        auto candidate = name + " " + std::to_string(n);
        if (!names_an_entry(folder / candidate))
            return candidate;
    }
}

}
