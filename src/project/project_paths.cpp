#include "project/project_paths.h"
#include "base/text.h"
#include <sys/stat.h>
#include <vector>

namespace fenk {

static std::vector<std::string> components(std::filesystem::path const& path)
{
    std::vector<std::string> parts;
    for (auto const& component : path) {
        auto const& text = component.native();
        if (!text.empty() && text != ".")
            parts.push_back(text);
    }
    return parts;
}

bool lies_inside(std::filesystem::path const& path, std::filesystem::path const& root)
{
    auto const inner = components(path);
    auto const outer = components(root);
    if (inner.size() < outer.size())
        return false;
    return std::equal(outer.begin(), outer.end(), inner.begin());
}

// Lexical: "." and empty steps go, ".." removes the step before it and does nothing at the top.
static std::filesystem::path normalise(std::filesystem::path const& path)
{
    std::filesystem::path result;
    std::vector<std::filesystem::path> steps;
    for (auto const& component : path) {
        auto const& text = component.native();
        if (text == "/") {
            result = "/";
            steps.clear();
        } else if (text.empty() || text == ".") {
            continue;
        } else if (text == "..") {
            if (!steps.empty())
                steps.pop_back();
        } else {
            steps.push_back(component);
        }
    }
    for (auto const& step : steps)
        result /= step;
    return result;
}

static std::optional<std::filesystem::path> canonical_or_none(std::filesystem::path const& path)
{
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    if (error)
        return std::nullopt;
    return canonical;
}

Result<std::filesystem::path> resolve_in_root(std::filesystem::path const& root, std::string_view relative, MustExist must_exist)
{
    if (relative.size() > max_relative_path_bytes)
        return Error { "path is too long" };
    std::filesystem::path const relative_path(relative);
    if (relative_path.is_absolute() || relative_path.has_root_directory())
        return Error { "path escapes the project root" };
    auto const normalised = normalise(root / relative_path);
    if (!lies_inside(normalised, root))
        return Error { "path escapes the project root" };

    if (auto canonical = canonical_or_none(normalised)) {
        if (!lies_inside(*canonical, root))
            return Error { "path escapes the project root" };
        return *canonical;
    }
    if (must_exist == MustExist::Yes)
        return Error { "file not found" };

    // The deepest existing ancestor decides: a link there may lead out of the root.
    if (!normalised.has_relative_path())
        return Error { "path escapes the project root" };
    std::vector<std::filesystem::path> missing { normalised.filename() };
    auto current = normalised.parent_path();
    while (true) {
        if (auto canonical = canonical_or_none(current)) {
            if (!lies_inside(*canonical, root))
                return Error { "path escapes the project root" };
            for (auto it = missing.rbegin(); it != missing.rend(); ++it)
                *canonical /= *it;
            return *canonical;
        }
        if (!current.has_relative_path())
            return Error { "file not found" };
        missing.push_back(current.filename());
        current = current.parent_path();
    }
}

std::string relative_to_root(std::filesystem::path const& root, std::filesystem::path const& path)
{
    auto const inner = components(path);
    auto const outer = components(root);
    if (inner.size() <= outer.size() || !std::equal(outer.begin(), outer.end(), inner.begin()))
        return {};
    std::string text;
    for (auto it = inner.begin() + static_cast<std::ptrdiff_t>(outer.size()); it != inner.end(); ++it) {
        if (!text.empty())
            text += '/';
        text += *it;
    }
    return lossy_utf8(text);
}

void filter_name_chars(std::string_view text, std::string& out)
{
    // Byte by byte: every byte of a multi-byte UTF-8 sequence is above 0x7F and is copied.
    for (char const c : text) {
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
    std::size_t dots = 0;
    while (dots < characters.size() && characters[dots] == U'.')
        ++dots;
    characters.erase(characters.begin(), characters.begin() + static_cast<std::ptrdiff_t>(dots));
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

std::string sanitize_entry_name(std::string_view text)
{
    return sanitize_name(text, 80);
}

static bool names_an_entry(std::filesystem::path const& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string unique_child_name(std::filesystem::path const& folder, std::string const& name)
{
    if (!names_an_entry(folder / name))
        return name;
    for (unsigned long long n = 2;; ++n) {
        auto candidate = name + " " + std::to_string(n);
        if (!names_an_entry(folder / candidate))
            return candidate;
    }
}

}
