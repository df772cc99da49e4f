#pragma once
// Serving the renderer's stored assets: lookup by path (with the page as the answer for unknown paths), the
// MIME type by extension, decompression, and the Content-Security-Policy header of HTML pages.
#include "base/result.h"
#include "config/embedded_assets.h"
#include <span>
#include <string>
#include <string_view>

namespace fenk {

struct ServedAsset {
    std::string path; // The stored path that answered, such as "/index.html".
    std::string content_type; // Text types carry "; charset=utf-8".
    std::string bytes;
};

class AssetTable {
public:
    AssetTable(std::span<EmbeddedAsset const> assets, unsigned char const* blob)
        : m_assets(assets)
        , m_blob(blob)
    {
    }

    EmbeddedAsset const* find(std::string_view path) const; // Exact match, or null.
    // The asset at `path` ("/" means "/index.html"); a path without an entry is answered with "/index.html".
    Result<ServedAsset> serve(std::string_view path) const;

private:
    std::span<EmbeddedAsset const> m_assets; // Sorted by path.
    unsigned char const* m_blob;
};

std::string_view content_type_for(std::string_view path);

// The configured policy with `script_sources` (hashes, nonces) added to its script-src directive.
std::string page_policy(std::string_view csp, std::span<std::string const> script_sources);

}
