#pragma once
// The renderer's built files, compressed into the executable at build time (tools/embed_assets.cpp).
#include <cstddef>
#include <span>
#include <string_view>

namespace fenk {

struct EmbeddedAsset {
    std::string_view path; // Absolute, such as "/index.html".
    std::size_t offset;
    std::size_t compressed_size;
    std::size_t size;
};

std::span<EmbeddedAsset const> embedded_assets(); // Sorted by path.
unsigned char const* embedded_assets_blob();
std::span<std::string_view const> global_script_hashes(); // "'sha256-…'" per script asset, by path ignoring case.

}
