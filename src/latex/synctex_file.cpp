/*
 * Reads the gzip SyncTeX file that a compile left in the build folder of a (root, main file) pair
 * and returns it base64-encoded with its modification time in milliseconds. Only a root that is
 * not open or an unknown data folder gives an error; a missing, oversized or unreadable file gives
 * an empty optional.
 */
#include "latex/synctex_file.h"
#include "base/base64.h"
#include "latex/latex_build.h"
#include "project/project_roots.h"
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace fenk {

void to_json(nlohmann::json& json, SynctexFile const& file)
{
    json = { { "gzBase64", file.gz_base64 }, { "mtimeMs", file.mtime_ms } };
}

std::filesystem::path synctex_path(
    std::filesystem::path const& data_dir, std::string const& root, std::string const& rel_path)
{
    // The build folder depends on the exact rel_path text, so "./main.tex" and "main.tex" name
    // different files.
    return latex_build_dir(data_dir, root, rel_path) / (latex_stem(rel_path) + ".synctex.gz");
}

Result<std::optional<SynctexFile>> project_read_synctex(ProjectRoots const& roots,
    std::filesystem::path const& data_dir, std::string const& root, std::string const& rel_path)
{
    if (auto open = require_open_root(roots, root); !open)
        return open.error();
    if (data_dir.empty())
        return Error { app_data_dir_error(unknown_data_dir_reason) };
    auto const path = synctex_path(data_dir, root, rel_path);
    struct stat metadata { };
    if (::stat(path.c_str(), &metadata) != 0)
        return std::optional<SynctexFile>();
    // The cap is shared with the preview PDF; a file of exactly that size is still read.
    if (metadata.st_size > static_cast<off_t>(MAX_PREVIEW_PDF_BYTES))
        return std::optional<SynctexFile>();
    double mtime_ms = 0;
    // Nanoseconds are truncated to whole milliseconds: 1700000000 s and 123999999 ns give
    // 1700000000123. Times before the epoch stay 0.
    if (metadata.st_mtim.tv_sec >= 0)
        mtime_ms = static_cast<double>(
            static_cast<long long>(metadata.st_mtim.tv_sec) * 1000 + metadata.st_mtim.tv_nsec / 1'000'000);
    // A directory at the path passes stat but fails here, giving nothing.
    auto content = read_whole_file(path);
    if (!content)
        return std::optional<SynctexFile>();
    return std::optional(SynctexFile { base64_encode(*content), mtime_ms });
}

}
