#include "fs/authorised_roots.h"
#include "base/confine.h"

namespace fenk::engine {

static char const* kind_name(RootKind kind) { return kind == RootKind::Project ? "project" : "pdf_store"; }

Result<std::unique_ptr<AuthorisedRoots>> AuthorisedRoots::load(Database& database)
{
    std::unique_ptr<AuthorisedRoots> roots(new AuthorisedRoots(database));
    auto lock = database.lock();
    auto select = database.prepare("SELECT path, kind FROM authorised_roots");
    if (!select)
        return select.error();
    auto stored = read_rows(*select, [](Statement const& row) {
        return std::pair(row.text(0), row.text(1) == "project" ? RootKind::Project : RootKind::PdfStore);
    });
    if (!stored)
        return stored.error();
    roots->m_roots.insert(stored->begin(), stored->end());
    return roots;
}

Result<void> AuthorisedRoots::store(std::string const& path, RootKind kind)
{
    auto lock = m_database.lock();
    auto insert = m_database.prepare("INSERT OR IGNORE INTO authorised_roots (path, kind) VALUES (?1, ?2)");
    if (!insert)
        return insert.error();
    insert->bind(1, path).bind(2, kind_name(kind));
    return insert->execute();
}

Result<void> AuthorisedRoots::grant(std::filesystem::path const& path, RootKind kind)
{
    std::lock_guard lock(m_mutex);
    if (m_roots.contains({ path.string(), kind }))
        return {};
    if (auto stored = store(path.string(), kind); !stored)
        return stored;
    m_roots.emplace(path.string(), kind);
    return {};
}

std::optional<std::filesystem::path> AuthorisedRoots::root_containing(
    std::filesystem::path const& canonical, RootKind kind)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> upgraded;
    std::optional<std::filesystem::path> found;
    for (auto const& [text, granted_kind] : m_roots) {
        if (granted_kind != kind)
            continue;
        std::filesystem::path granted(text);
        std::error_code failure;
        // A store granted before it existed is kept as text until it can be made canonical.
        auto const real = std::filesystem::canonical(granted, failure);
        if (!failure && real != granted)
            upgraded.push_back(real.string());
        if (!failure && lies_inside(canonical, real)) {
            found = real;
            break;
        }
    }
    for (auto const& path : upgraded) {
        if (store(path, kind))
            m_roots.emplace(path, kind);
    }
    return found;
}

Result<void> AuthorisedRoots::forget(RootKind kind)
{
    std::lock_guard lock(m_mutex);
    {
        auto database_lock = m_database.lock();
        auto remove = m_database.prepare("DELETE FROM authorised_roots WHERE kind = ?1");
        if (!remove)
            return remove.error();
        remove->bind(1, kind_name(kind));
        if (auto removed = remove->execute(); !removed)
            return removed;
    }
    std::erase_if(m_roots, [kind](auto const& root) { return root.second == kind; });
    return {};
}

std::vector<std::filesystem::path> AuthorisedRoots::granted(RootKind kind)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::filesystem::path> paths;
    for (auto const& [text, granted_kind] : m_roots) {
        if (granted_kind == kind)
            paths.emplace_back(text);
    }
    return paths;
}

bool AuthorisedRoots::contains(std::filesystem::path const& canonical, RootKind kind)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_roots.contains({ canonical.string(), kind }))
            return true;
    }
    auto const root = root_containing(canonical, kind);
    return root && *root == canonical;
}

Result<std::filesystem::path> open_project_root(AuthorisedRoots& roots, std::string_view root_text)
{
    if (root_text.find('\0') != std::string_view::npos) // The system would cut the path there.
        return Error { "root must not contain U+0000", ErrorKind::InvalidInput };
    std::filesystem::path const given(root_text);
    std::error_code failure;
    auto const canonical = given.is_absolute() ? std::filesystem::canonical(given, failure) : std::filesystem::path();
    if (!given.is_absolute() || failure) {
        // A granted folder that has gone away is "not found", anything else was never open.
        if (given.is_absolute() && roots.contains(normalise_lexically(given), RootKind::Project))
            return Error { "project folder not found", ErrorKind::NotFound };
        return Error { "project root is not open", ErrorKind::Denied };
    }
    if (!roots.contains(canonical, RootKind::Project))
        return Error { "project root is not open", ErrorKind::Denied };
    if (!std::filesystem::is_directory(canonical, failure))
        return Error { "project folder not found", ErrorKind::NotFound };
    return canonical;
}

}
