#include "base/confine.h"
#include "base/text.h"
#include <vector>

namespace fenk {

std::filesystem::path normalise_lexically(std::filesystem::path const& path)
{
    std::filesystem::path result = path.root_path();
    std::vector<std::filesystem::path> names;
    for (auto const& component : path.relative_path()) {
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            if (!names.empty())
                names.pop_back();
            continue;
        }
        names.push_back(component);
    }
    for (auto const& name : names)
        result /= name;
    return result;
}

// The names below `root`, or nothing when `path` does not lie inside it.
static std::optional<std::vector<std::filesystem::path>> names_below(
    std::filesystem::path const& root, std::filesystem::path const& path)
{
    auto const normal_path = normalise_lexically(path);
    auto const normal_root = normalise_lexically(root);
    auto inside = normal_path.begin();
    for (auto const& component : normal_root) {
        if (inside == normal_path.end() || *inside != component)
            return std::nullopt;
        ++inside;
    }
    return std::vector<std::filesystem::path>(inside, normal_path.end());
}

bool lies_inside(std::filesystem::path const& path, std::filesystem::path const& root)
{
    return names_below(root, path).has_value();
}

static Error escapes() { return Error { "path escapes the project root", ErrorKind::Denied }; }
static Error not_found() { return Error { "file not found", ErrorKind::NotFound }; }

static std::optional<std::filesystem::path> canonical_or_none(std::filesystem::path const& path)
{
    std::error_code failure;
    auto canonical = std::filesystem::canonical(path, failure);
    if (failure)
        return std::nullopt;
    return canonical;
}

Result<std::filesystem::path> confine_path(
    std::filesystem::path const& root, std::filesystem::path const& path, MustExist must_exist)
{
    auto const normal = normalise_lexically(path);
    if (!lies_inside(normal, root))
        return escapes();
    if (auto canonical = canonical_or_none(normal)) {
        if (!lies_inside(*canonical, root))
            return escapes();
        return *canonical;
    }
    if (must_exist == MustExist::Yes)
        return not_found();

    // Walk up to the deepest existing ancestor: a link there may lead out of the root.
    if (!normal.has_relative_path())
        return escapes();
    std::vector<std::filesystem::path> missing { normal.filename() };
    auto current = normal.parent_path();
    while (true) {
        if (auto existing = canonical_or_none(current)) {
            if (!lies_inside(*existing, root))
                return escapes();
            for (auto name = missing.rbegin(); name != missing.rend(); ++name)
                *existing /= *name;
            return *existing;
        }
        if (!current.has_relative_path())
            return not_found();
        missing.push_back(current.filename());
        current = current.parent_path();
    }
}

Result<std::filesystem::path> resolve_in_root(
    std::filesystem::path const& root, std::string_view relative, MustExist must_exist)
{
    if (relative.size() > max_relative_path_bytes)
        return Error { "path is too long", ErrorKind::InvalidInput };
    // No file system here holds a longer name; the system's own refusal would read as the engine's fault.
    for (std::size_t at = 0; at <= relative.size();) {
        auto end = relative.find('/', at);
        end = end == std::string_view::npos ? relative.size() : end;
        if (end - at > max_file_name_bytes)
            return Error { "path is too long", ErrorKind::InvalidInput };
        at = end + 1;
    }
    if (relative.find('\0') != std::string_view::npos) // The system would cut the path there.
        return Error { "path must not contain U+0000", ErrorKind::InvalidInput };
    std::filesystem::path const given(relative);
    if (given.is_absolute() || given.has_root_path())
        return escapes();
    return confine_path(root, root / given, must_exist);
}

std::string relative_to_root(std::filesystem::path const& root, std::filesystem::path const& path)
{
    auto const names = names_below(root, path);
    if (!names)
        return {};
    std::string text;
    for (auto const& name : *names) {
        if (!text.empty())
            text += '/';
        text += name.native();
    }
    return lossy_utf8(text);
}

}
