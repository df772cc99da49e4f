/*
 * Copies a seed folder into the Tectonic cache once per seed id, keeping a marker file in the
 * warm-up folder. The marker's name carries the slugged id from the seed's manifest, so a seed
 * with a new id is applied again while the same id is skipped. copy_seed_tree copies recursively
 * without the manifest or symlinks and never replaces what the cache already holds; only listing
 * or folder-creation errors stop it, while a failed file copy is passed over. seed_tectonic_cache
 * writes the marker only after a whole copy succeeded, so a failed seeding is retried on a later
 * call.
 */
#include "latex/tectonic_seed.h"
#include "base/os_error.h"
#include "base/text.h"
#include "latex/latex_outputs.h"
#include <fstream>
#include <nlohmann/json.hpp>

namespace fenk {

namespace fs = std::filesystem;

static constexpr char const* manifest_name = "fenk-tectonic-seed.json";

std::string slugify(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        char32_t const c = next_code_point(text, at);
        // Only ASCII letters, digits, '-', '.' and '_' survive; any other code point becomes one
        // '_', so "é v1" gives "__v1".
        bool const kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_';
        out += kept ? static_cast<char>(c) : '_';
    }
    return out;
}

std::string seed_marker_name(fs::path const& seed_dir)
{
    std::string name = "cache-seed-applied";
    auto text = read_whole_file(seed_dir / manifest_name);
    if (!text)
        return name;
    // Parsing without exceptions turns bad JSON into a discarded value, which is not an object, so
    // the plain name is used.
    auto const manifest = nlohmann::json::parse(*text, nullptr, false);
    if (!manifest.is_object() || !manifest.contains("id") || !manifest["id"].is_string())
        return name;
    auto const& id = manifest["id"].get_ref<std::string const&>();
    // An id of " abc " gives "cache-seed-applied-abc"; an empty or all-blank id keeps the plain
    // name.
    auto const trimmed = trim_white_space(id);
    if (trimmed.empty())
        return name;
    return name + "-" + slugify(trimmed);
}

Result<void> copy_seed_tree(fs::path const& source, fs::path const& destination)
{
    std::error_code error;
    fs::directory_iterator listing(source, error);
    if (error)
        return os_error("cannot list " + source.string(), error);
    // increment reports errors through error, so it is checked at the top of each pass and again
    // after the loop for an error that ended it.
    for (auto end = fs::directory_iterator(); listing != end; listing.increment(error)) {
        if (error)
            return os_error("cannot list " + source.string(), error);
        auto const& entry = *listing;
        if (entry.path().filename() == manifest_name)
            continue;
        auto const status = entry.symlink_status(error);
        if (error)
            return os_error("cannot read " + entry.path().string(), error);
        // Symlinks are neither copied nor followed.
        if (fs::is_symlink(status))
            continue;
        auto const target = destination / entry.path().filename();
        if (fs::is_directory(status)) {
            fs::create_directories(target, error);
            if (error)
                return os_error("cannot create " + target.string(), error);
            if (auto copied = copy_seed_tree(entry.path(), target); !copied)
                return copied;
            continue;
        }
        std::error_code ignored;
        // symlink_status makes even a dangling link at the target count as present; anything
        // already in the cache is kept.
        if (fs::exists(fs::symlink_status(target, ignored)))
            continue;
        fs::copy_file(entry.path(), target, fs::copy_options::none, ignored); // The engine fetches it itself if needed.
    }
    if (error)
        return os_error("cannot list " + source.string(), error);
    return {};
}

void seed_tectonic_cache(fs::path const& seed_dir, fs::path const& cache_dir, fs::path const& warmup_dir)
{
    std::error_code error;
    if (!fs::exists(seed_dir, error))
        return;
    auto const marker = warmup_dir / seed_marker_name(seed_dir);
    if (fs::exists(marker, error))
        return;
    fs::create_directories(cache_dir, error);
    if (error)
        return;
    // A failed copy writes no marker, so the next call tries again.
    if (!copy_seed_tree(seed_dir, cache_dir))
        return;
    fs::create_directories(warmup_dir, error);
    // Only the marker's existence is checked, never its content.
    std::ofstream(marker, std::ios::binary) << "seeded\n";
}

}
