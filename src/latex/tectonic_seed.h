#pragma once
// Copies the package cache shipped in the resources ("tectonic-seed") into tectonic's cache once per seed
// version, so a first compile need not download the common packages. Never overwrites what the cache holds.
#include "base/result.h"
#include <filesystem>
#include <string>
#include <string_view>

namespace fenk {

// Every failure ends it silently; without the marker the next start tries again.
void seed_tectonic_cache(std::filesystem::path const& seed_dir, std::filesystem::path const& cache_dir,
    std::filesystem::path const& warmup_dir);

// Skips the manifest and links, leaves existing files alone, ignores a file that fails to copy.
Result<void> copy_seed_tree(std::filesystem::path const& source, std::filesystem::path const& destination);

// Letters, digits, "-", "." and "_" stay; every other character becomes one "_".
std::string slugify(std::string_view text);

// "cache-seed-applied" or "cache-seed-applied-<slug of the manifest's id>".
std::string seed_marker_name(std::filesystem::path const& seed_dir);

}
