/*
 * Serves the renderer's assets, stored zlib-compressed in one blob. find binary-searches the
 * table, which is sorted by path. serve falls back to /index.html and inflates the entry into a
 * buffer of its recorded size. content_type_for picks the MIME type from the extension, and
 * page_policy rebuilds a CSP text with extra script sources.
 */
#include "host/asset_table.h"
#include <algorithm>
#include <zlib.h>

namespace fenk {

namespace {

std::string_view trim(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\n\r") - first + 1);
}

}

EmbeddedAsset const* AssetTable::find(std::string_view path) const
{
    // lower_bound is correct only while m_assets stays sorted by path.
    auto const it = std::lower_bound(
        m_assets.begin(), m_assets.end(), path, [](EmbeddedAsset const& a, std::string_view p) { return a.path < p; });
    return it != m_assets.end() && it->path == path ? &*it : nullptr;
}

Result<ServedAsset> AssetTable::serve(std::string_view path) const
{
    // Any path without an entry is answered with the index page; the error below arises only when
    // the table has no "/index.html".
    auto const* asset = find(path == "/" ? "/index.html" : path);
    if (!asset)
        asset = find("/index.html");
    if (!asset)
        return Error { "asset not found: " + std::string(path) };
    std::string bytes(asset->size, '\0');
    // uncompress treats size as the room it has and writes back the length produced; a stream that
    // inflates to any other length than the recorded size is refused.
    uLongf size = asset->size;
    // uncompress wants a non-null destination even for an empty file.
    unsigned char empty = 0;
    auto* destination = asset->size ? reinterpret_cast<Bytef*>(bytes.data()) : &empty;
    if (uncompress(destination, &size, m_blob + asset->offset, asset->compressed_size) != Z_OK || size != asset->size)
        return Error { "cannot unpack asset " + std::string(asset->path) };
    return ServedAsset { std::string(asset->path), std::string(content_type_for(asset->path)), std::move(bytes) };
}

std::string_view content_type_for(std::string_view path)
{
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        { ".html", "text/html; charset=utf-8" },
        { ".js", "text/javascript; charset=utf-8" },
        { ".mjs", "text/javascript; charset=utf-8" },
        { ".css", "text/css; charset=utf-8" },
        { ".json", "application/json; charset=utf-8" },
        { ".map", "application/json; charset=utf-8" },
        { ".txt", "text/plain; charset=utf-8" },
        { ".svg", "image/svg+xml; charset=utf-8" },
        { ".png", "image/png" },
        { ".jpg", "image/jpeg" },
        { ".jpeg", "image/jpeg" },
        { ".gif", "image/gif" },
        { ".webp", "image/webp" },
        { ".ico", "image/x-icon" },
        { ".woff", "font/woff" },
        { ".woff2", "font/woff2" },
        { ".ttf", "font/ttf" },
        { ".otf", "font/otf" },
        { ".wasm", "application/wasm" },
        { ".pdf", "application/pdf" },
    };
    auto const slash = path.rfind('/');
    auto const dot = path.rfind('.');
    // The extension is the text after the last dot, but only if that dot follows the last slash:
    // "/a.b/c" has none and is sent as binary.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    std::string extension(path.substr(dot));
    // Lowered so ".PNG" matches ".png".
    std::transform(
        extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    for (auto const& [suffix, type] : types)
        if (suffix == extension)
            return type;
    return "application/octet-stream"; // pdf.js character maps (.bcmap) and fonts (.pfb) are binary.
}

// Splits at ';', trims each directive, drops empty ones and rejoins them with "; ". For example,
// "default-src 'self';; script-src 'self' " with {"'sha256-x'"} gives "default-src 'self';
// script-src 'self' 'sha256-x'". Without a script-src directive, the sources are not added
// anywhere.
std::string page_policy(std::string_view csp, std::span<std::string const> script_sources)
{
    std::string policy;
    std::string_view rest = csp;
    while (!rest.empty()) {
        auto const end = rest.find(';');
        auto const directive = trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view {} : rest.substr(end + 1);
        if (directive.empty())
            continue;
        if (!policy.empty())
            policy += "; ";
        policy += directive;
        // The directive name is the text before its first space, matched exactly, so
        // "script-src-elem" gets no sources.
        if (directive.substr(0, directive.find(' ')) == "script-src")
            for (auto const& source : script_sources)
                policy += " " + source;
    }
    return policy;
}

}
