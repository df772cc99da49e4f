/*
 * Confines a relative path that a caller names to a canonical root folder. resolve_in_root first
 * refuses overlong and absolute input. It then normalises root/relative lexically and checks it
 * with lies_inside, all before touching the disk. Next it canonicalises the path, or for a missing
 * write target its deepest existing ancestor, and checks containment again, so a symlink inside
 * the root that leads out is refused too.
 */
#include "fs/confine.h"
#include <vector>

namespace fenk::engine {

std::filesystem::path normalise_lexically(std::filesystem::path const& path)
{
    std::filesystem::path result = path.root_path();
    std::vector<std::filesystem::path> names;
    for (auto const& component : path.relative_path()) {
        // Empty components come from doubled or trailing separators; dropping them makes "/a/b/"
        // equal "/a/b".
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            // A ".." with nothing left to undo is dropped, so "a/../../x" gives "x" and "/.."
            // gives "/".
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

bool lies_inside(std::filesystem::path const& path, std::filesystem::path const& root)
{
    auto const normal_path = normalise_lexically(path);
    auto const normal_root = normalise_lexically(root);
    auto inside = normal_path.begin();
    // Each root component must equal the path component at the same position, so "/a/bc" fails at
    // "bc" against "b".
    for (auto const& component : normal_root) {
        if (inside == normal_path.end() || *inside != component)
            return false;
        ++inside;
    }
    return true;
}

static Error escapes() { return Error { "path escapes the project root", ErrorKind::Denied }; }

Result<std::filesystem::path> resolve_in_root(std::filesystem::path const& root, std::string_view relative, Target target)
{
    if (relative.size() > relative_path_limit)
        return Error { "path is too long", ErrorKind::InvalidInput };
    std::filesystem::path const given(relative);
    // Joining an absolute path onto root would replace root, so such input is refused before the
    // join.
    if (given.is_absolute() || given.has_root_path())
        return escapes();
    auto const normal = normalise_lexically(root / given);
    if (!lies_inside(normal, root))
        return escapes();

    std::error_code failure;
    auto const canonical = std::filesystem::canonical(normal, failure);
    if (!failure) {
        // The lexical check cannot see links: a link inside the root that leads to a sibling
        // folder passes it but fails here.
        if (!lies_inside(canonical, root))
            return escapes();
        return canonical;
    }
    if (target == Target::MustExist)
        return Error { "file not found", ErrorKind::NotFound };

    // Walk up to the deepest existing ancestor; it decides where the missing names would land.
    if (!normal.has_parent_path() || normal.parent_path() == normal)
        return escapes();
    // Example: "new/deeper/file.tex" collects file.tex, then deeper, then new while walking up. It
    // then finds root itself and appends the names in reverse, giving root/new/deeper/file.tex.
    std::vector<std::filesystem::path> missing { normal.filename() };
    auto current = normal.parent_path();
    while (true) {
        auto const existing = std::filesystem::canonical(current, failure);
        if (!failure) {
            if (!lies_inside(existing, root))
                return escapes();
            auto resolved = existing;
            for (auto name = missing.rbegin(); name != missing.rend(); ++name)
                resolved /= *name;
            return resolved;
        }
        // Stopping at the top of the path keeps the loop finite when no ancestor canonicalises.
        if (!current.has_filename() || !current.has_parent_path() || current.parent_path() == current)
            return Error { "file not found", ErrorKind::NotFound };
        missing.push_back(current.filename());
        current = current.parent_path();
    }
}

}
