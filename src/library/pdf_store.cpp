/*
 * Keeps managed copies of PDFs under the data folder, one folder per paper, and decides whether a
 * given path lies inside that store. Paper ids and file names are cleaned into single path
 * segments before they name anything. A copy checks the file type and the signature on the open
 * descriptor, and only then opens the destination, reusing the bytes read for the check as the
 * first chunk. Reads go through resolve_in_store, which canonicalises both the store and the path.
 * Engine authorization sends the store root and only logs a refusal.
 */
#include "library/pdf_store.h"
#include "base/files.h"
#include "base/os_error.h"
#include "base/system.h"
#include "base/text.h"
#include "host/host.h"
#include "lib/log.h"
#include "project/project_paths.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace fenk {

Result<std::filesystem::path> pdf_store_dir(Host const& host)
{
    auto const& data_dir = host.paths().data_dir;
    // An empty data folder is refused rather than used to build a relative path.
    if (data_dir.empty())
        return Error { "cannot resolve app data dir: the application data folder is unknown" };
    return data_dir / "library" / "pdfs";
}

Result<std::string> safe_path_segment(std::string_view text)
{
    auto segment = sanitize_name(text, max_segment_characters);
    if (segment.empty())
        return Error { "cannot derive a safe path segment from \"" + std::string(text) + "\"" };
    return segment;
}

std::string last_path_component(std::string_view path)
{
    std::string_view last;
    std::size_t start = 0;
    // Empty pieces and "." are skipped, so trailing or doubled separators don't matter:
    // "dir\b.pdf/" gives "b.pdf". A final ".." empties the result, so "a/.." gives an empty name.
    while (start <= path.size()) {
        auto const end = path.find_first_of("/\\", start);
        auto const piece = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty() && piece != ".")
            last = piece;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (last == "..")
        return {};
    return std::string(last);
}

namespace {

// The signature is checked on the descriptor the bytes are copied from, so the file cannot change in between.
Result<void> copy_pdf(std::string const& source_path, std::filesystem::path const& destination)
{
    std::string const what = "cannot copy PDF";
    auto source = system::open(source_path, O_RDONLY, what);
    if (!source)
        return source.error();
    auto const info = system::fstat(source->get(), what);
    if (!info)
        return info.error();
    // A directory gets the system's is-a-directory error; any other non-regular file is reported
    // as not a PDF.
    if (S_ISDIR(info->st_mode))
        return os_error(what, EISDIR);
    if (!S_ISREG(info->st_mode))
        return Error { std::string(not_a_pdf) };
    auto head = system::read_up_to(source->get(), pdf_signature_window, what);
    if (!head)
        return head.error();
    if (!has_pdf_signature(head.value()))
        return Error { std::string(not_a_pdf) };

    // The destination is opened and truncated only after the signature check passes, so a refused
    // source leaves an earlier copy untouched.
    auto target = system::open(destination, O_WRONLY | O_CREAT | O_TRUNC, what, 0644);
    if (!target)
        return target.error();
    // The head read for the check is written first; reading then continues in 64 KiB chunks until
    // a read returns nothing.
    for (std::string chunk = std::move(head.value()); !chunk.empty();) {
        if (auto written = write_all(target->get(), chunk, what); !written)
            return written;
        auto next = system::read_up_to(source->get(), 1 << 16, what);
        if (!next)
            return next.error();
        chunk = std::move(next.value());
    }
    return system::close(std::move(*target), what); // A full disk may show only here.
}

}

bool has_pdf_signature(std::string_view head)
{
    // All five signature bytes must lie within the first 1024 bytes.
    return head.substr(0, pdf_signature_window).find("%PDF-") != std::string_view::npos;
}

Result<std::filesystem::path> copy_pdf_into_store(
    std::filesystem::path const& store_dir, std::string_view paper_id, std::string const& source_path)
{
    auto paper_segment = safe_path_segment(paper_id);
    if (!paper_segment)
        return paper_segment.error();
    auto const paper_dir = store_dir / paper_segment.value();
    std::error_code error;
    // The paper folder is created before the file name is checked.
    std::filesystem::create_directories(paper_dir, error);
    if (error)
        return os_error("cannot create library folder", error);

    auto const file_name = last_path_component(source_path);
    if (file_name.empty())
        return Error { "source path has no file name" };
    auto file_segment = safe_path_segment(lossy_utf8(file_name));
    if (!file_segment)
        return file_segment.error();
    auto destination = paper_dir / file_segment.value();

    // Storing a stored file again names its own copy: it is already in place.
    if (std::filesystem::equivalent(source_path, destination, error) && !error)
        return destination;
    if (auto copied = copy_pdf(source_path, destination); !copied)
        return copied.error();
    return destination;
}

Result<std::filesystem::path> resolve_in_store(Host const& host, std::string const& path)
{
    auto store_dir = pdf_store_dir(host);
    if (!store_dir)
        return store_dir.error();
    std::error_code error;
    auto const canonical_store = std::filesystem::canonical(store_dir.value(), error);
    // A store folder that cannot be resolved is taken to mean it has not been created yet.
    if (error)
        return Error { "library store does not exist yet" };
    auto canonical = std::filesystem::canonical(path, error);
    if (error)
        return Error { "file not found" };
    // Both sides are canonical, so a link inside the store that points out, or a spelling that
    // uses "..", is judged by where it really leads.
    if (!lies_inside(canonical, canonical_store))
        return Error { "path is outside the managed library store" };
    return canonical;
}

void authorize_pdf_store(Host const& host, EngineCall const& engine)
{
    auto store_dir = pdf_store_dir(host);
    // Without a data folder there is nothing to authorize, and the engine is not called.
    if (!store_dir)
        return;
    auto reply
        = engine("/v1/fs/authorize-store", { { "root", path_text(store_dir.value()) } }, store_authorization_timeout);
    if (!reply)
        log_warn(
            library_log_target, "[library] could not authorize the PDF store with the engine: " + reply.error().text);
}

}
