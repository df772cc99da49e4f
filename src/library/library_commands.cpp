/*
 * Implements the library commands the page calls: picking PDFs or reference lists through native
 * dialogs (or, in automation runs, from environment variables), copying PDFs into the per-paper
 * store and then authorising the store with the engine, reading and deleting stored PDFs, and
 * translating a stored PDF. Translation resolves the path inside the store and posts a request to
 * the engine. It then reads back only a translated.pdf found inside the engine's translation
 * folder for that PDF's SHA-256, and returns it base64-encoded with page counts. Results and
 * errors travel as Result values; the to_json overloads give the page's camelCase field names.
 */
#include "library/library_commands.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/hex.h"
#include "base/os_error.h"
#include "base/sha256.h"
#include "base/system.h"
#include "base/text.h"
#include "engine_fs/engine_request.h"
#include "host/host.h"
#include "library/pdf_store.h"
#include "project/project_paths.h"
#include <array>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <span>
#include <sys/stat.h>

namespace fenk {

void to_json(nlohmann::json& json, StoredPdf const& stored) { json = { { "path", stored.path } }; }

void to_json(nlohmann::json& json, PickedImport const& picked)
{
    json = { { "path", picked.path }, { "name", picked.name } };
    if (picked.content_base64)
        json["contentBase64"] = *picked.content_base64;
    if (picked.error)
        json["error"] = *picked.error;
}

void to_json(nlohmann::json& json, TranslatedPdf const& translated)
{
    json = {
        { "completedPageNumbers", translated.completed_page_numbers },
        { "completedPages", translated.completed_pages },
        { "pdfBase64", translated.pdf_base64 },
        { "targetLang", translated.target_lang },
        { "totalPages", translated.total_pages },
    };
}

namespace {

// The PDF filter also names the MIME type; the import filters give extensions only.
FileFilter const pdf_filter { "PDF", { "pdf" }, { "application/pdf" } };
// Every format the import takes first, then one at a time.
std::vector<FileFilter> const import_filters {
    { "PDF, BibTeX, RIS and text", { "pdf", "bib", "ris", "txt" }, {} },
    pdf_filter,
    { "BibTeX", { "bib" }, {} },
    { "RIS", { "ris" }, {} },
    { "Text", { "txt" }, {} },
};

// The whole-application tests cannot click through a native dialog; nobody else may skip it. The variable lists
// one path a line: the files chosen, or where to save.
std::optional<std::vector<std::string>> scripted_pick(Host const& host, char const* variable)
{
    // Scripted paths count only when the host reports automation; an unset, empty or non-UTF-8
    // variable falls back to the dialog.
    char const* listed = host.automation() ? std::getenv(variable) : nullptr;
    if (!listed || !*listed || !is_valid_utf8(listed))
        return std::nullopt;
    std::vector<std::string> paths;
    std::string_view rest(listed);
    // Example: the lines "a.pdf", "" and "b.pdf" give ["a.pdf", "b.pdf"]. A variable of newlines
    // only gives an empty list, which still skips the dialog and picks nothing.
    while (!rest.empty()) {
        auto const end = rest.find('\n');
        auto const line = rest.substr(0, end);
        if (!line.empty())
            paths.emplace_back(line); // A carriage return stays: the lines are paths as written.
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return paths;
}

Result<void> write_file(std::filesystem::path const& path, std::string_view content, std::string const& what)
{
    // Truncates an existing file, and 0666 is narrowed by the process umask. The close result is
    // returned as well as the write result.
    auto fd = system::open(path, O_WRONLY | O_CREAT | O_TRUNC, what, 0666);
    if (!fd)
        return fd.error();
    if (auto written = write_all(fd->get(), content, what); !written)
        return written;
    return system::close(std::move(*fd), what);
}

Result<StoredPdf> store_and_authorize(
    Host& host, EngineCall const& engine, std::string const& paper_id, std::string const& source_path)
{
    auto store_dir = pdf_store_dir(host);
    if (!store_dir)
        return store_dir.error();
    // The copy comes first, so the engine is authorised only once the file exists in the store;
    // the outcome of authorize_pdf_store is not checked.
    auto destination = copy_pdf_into_store(store_dir.value(), paper_id, source_path);
    if (!destination)
        return destination.error();
    authorize_pdf_store(host, engine);
    return StoredPdf { path_text(destination.value()) };
}

// A JSON number written without fraction or exponent and without a sign.
std::uint64_t count_or_zero(nlohmann::json const& reply, char const* key)
{
    // Examples: 12 gives 12, while -3, 2.5, "7" or a missing key give 0.
    auto const found = reply.find(key);
    if (found == reply.end() || !found->is_number_integer()
        || (!found->is_number_unsigned() && found->get<std::int64_t>() < 0))
        return 0;
    return found->get<std::uint64_t>();
}

// The engine's own data folder, as the supervisor hands it to the engine it starts.
std::filesystem::path engine_data_dir(Host const& host) { return host.paths().data_dir / "engine"; }

// The engine writes a paper's translations under translations/<SHA-256 of its bytes>; its answer names a file
// there, and nothing else is read: not a link out of it, not a device, not a file that is no PDF.
Result<Bytes> read_translated_pdf(
    Host const& host, std::filesystem::path const& stored_pdf, std::string const& answered)
{
    // The digest of the stored PDF's bytes names the only folder the answer may point into.
    auto digest = sha256_of_file(stored_pdf, "cannot read PDF");
    if (!digest)
        return digest.error();
    std::error_code error;
    // Both paths are made canonical, so links and ".." are resolved before the containment test.
    auto const folder = std::filesystem::canonical(engine_data_dir(host) / "translations" / digest.value(), error);
    if (error)
        return os_error("no translations of this PDF", error);
    auto const canonical = std::filesystem::canonical(answered, error);
    if (error)
        return os_error("cannot read translated PDF", error);
    // The folder itself is rejected as well as anything outside it.
    if (!lies_inside(canonical, folder) || canonical == folder)
        return Error { "translated PDF is outside the engine's translations of this PDF" };
    // O_NOFOLLOW refuses a final symbolic link that appears after canonicalisation. The checks
    // below use this descriptor, so they test the file actually read.
    auto fd = system::open(canonical, O_RDONLY | O_NOFOLLOW, "cannot read translated PDF");
    if (!fd)
        return fd.error();
    if (auto const info = system::fstat(fd->get(), "cannot read translated PDF"); !info || !S_ISREG(info->st_mode))
        return Error { "translated PDF is not a regular file" };
    auto bytes = system::read_rest(fd->get(), "cannot read translated PDF");
    if (!bytes)
        return bytes.error();
    if (!has_pdf_signature(*bytes))
        return Error { "translated PDF is not a PDF" };
    return Bytes(bytes->begin(), bytes->end());
}

// Example: [{kind:"log"}, {kind:"translated_pdf", path:"/x/translated.pdf"}] gives
// "/x/translated.pdf". Had that first match a path ending in "out.pdf", the result would be empty
// even if a later artifact were valid.
std::optional<std::string> translated_pdf_path(std::vector<nlohmann::json> const& artifacts)
{
    for (auto const& artifact : artifacts) {
        if (!artifact.is_object())
            continue;
        auto const kind = artifact.find("kind");
        if (kind == artifact.end() || !kind->is_string() || kind->get<std::string>() != "translated_pdf")
            continue;
        // Only the first one counts, usable or not.
        auto const path = artifact.find("path");
        if (path == artifact.end() || !path->is_string())
            return std::nullopt;
        auto text = path->get<std::string>();
        if (last_path_component(text) != "translated.pdf")
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

}

Result<void> require_non_empty(std::string_view key, std::string const& value)
{
    // "  " fails, while " a " passes and the caller keeps the spaces.
    if (trim_white_space(value).empty())
        return Error { std::string(key) + " must be a non-empty string" };
    return {};
}

std::string effective_target_lang(std::string_view target_lang)
{
    // The match is exact and case-sensitive: "ja" stays, while "JA" or "fr" become "ko".
    for (std::string_view known : { "ko", "ja", "zh", "en" })
        if (target_lang == known)
            return std::string(known);
    return "ko";
}

std::optional<std::vector<std::uint32_t>> translation_pages(std::optional<std::vector<std::int64_t>> const& pages)
{
    if (!pages)
        return std::nullopt;
    // Negative numbers are dropped before requested_pages decides what stays, so [-1, -2] ends as
    // no list, which means every page.
    std::vector<std::uint64_t> non_negative;
    for (auto const page : *pages)
        if (page >= 0)
            non_negative.push_back(static_cast<std::uint64_t>(page));
    auto kept = requested_pages(non_negative);
    if (kept.empty())
        return std::nullopt;
    return kept;
}

nlohmann::json translation_request(std::string const& canonical_path, std::string const& target_lang,
    std::optional<std::vector<std::int64_t>> const& pages)
{
    auto const kept = translation_pages(pages);
    // When no pages are left, the request sends JSON null; the source language is always "en".
    return {
        { "file_path", canonical_path },
        { "pages", kept ? nlohmann::json(*kept) : nlohmann::json(nullptr) },
        { "source_lang", "en" },
        { "target_lang", effective_target_lang(target_lang) },
    };
}

Result<std::vector<std::string>> library_pick_pdfs(Host& host, PdfPick pick)
{
    // In automation, the variable answers for both the import pick and the review pick.
    if (auto scripted = scripted_pick(host, "FENK_E2E_PICK_PDFS"))
        return std::move(*scripted);
    std::vector<std::string> paths;
    // A review takes one file; cancelling the dialog yields an empty list, not an error.
    if (pick == PdfPick::Review) {
        // The submission stays out of the library: the dialog does not speak of importing.
        if (auto chosen = host.dialogs().pick_file({ .title = "Choose the submission’s PDF",
                .filters = { pdf_filter }, .starting_folder = {}, .default_name = {} }))
            paths.push_back(path_text(*chosen));
        return paths;
    }
    // A cancelled multi-file dialog also gives an empty list.
    for (auto const& chosen : host.dialogs().pick_files(
             { .title = "Import PDFs", .filters = { pdf_filter }, .starting_folder = {}, .default_name = {} }))
        paths.push_back(path_text(chosen));
    return paths;
}

namespace {

bool is_reference_list(std::string const& name)
{
    auto const dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    for (auto& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "bib" || extension == "ris" || extension == "txt";
}

// Not blocking on a pipe that only looks like a list, and not reading more than the renderer takes.
Result<std::string> read_reference_list(std::filesystem::path const& path, std::string const& name)
{
    std::string const what = "cannot read " + name;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; reads of
    // regular files are unaffected.
    auto fd = system::open(path, O_RDONLY | O_NONBLOCK, what);
    if (!fd)
        return fd.error();
    auto const info = system::fstat(fd->get(), what);
    if (!info)
        return info.error();
    if (!S_ISREG(info->st_mode))
        return Error { name + " is not a regular file" };
    // The size is taken from fstat at open; the limit is 32 MiB, which is 33554432 bytes.
    if (static_cast<std::uintmax_t>(info->st_size) > largest_import_list)
        return Error { name + " is larger than 32 MiB" };
    return system::read_rest(fd->get(), what);
}

}

Result<std::vector<PickedImport>> library_pick_import_files(Host& host)
{
    std::vector<std::string> paths;
    if (auto scripted = scripted_pick(host, "FENK_E2E_PICK_IMPORTS"))
        paths = std::move(*scripted);
    else
        for (auto const& chosen : host.dialogs().pick_files(
                 { .title = "Import references", .filters = import_filters, .starting_folder = {}, .default_name = {} }))
            paths.push_back(path_text(chosen));
    std::vector<PickedImport> picked;
    for (auto& path : paths) {
        // Every chosen path is returned, with its last path component as the display name.
        PickedImport file { .path = path, .name = last_path_component(path), .content_base64 = {}, .error = {} };
        // The test is case-insensitive on the text after the last dot: "refs.BIB" qualifies, while
        // "notes" and "paper.pdf" do not and get neither content nor error.
        if (is_reference_list(file.name)) {
            if (auto content = read_reference_list(path, file.name))
                file.content_base64 = base64_encode(*content);
            else
                file.error = content.error().text;
        }
        picked.push_back(std::move(file));
    }
    return picked;
}

Result<std::optional<StoredPdf>> library_attach_pdf(Host& host, EngineCall const& engine, std::string const& paper_id)
{
    if (auto checked = require_non_empty("paperId", paper_id); !checked)
        return checked.error();
    auto const chosen = host.dialogs().pick_file(
        { .title = "Attach PDF", .filters = { pdf_filter }, .starting_folder = {}, .default_name = {} });
    // A cancelled dialog is a successful empty result, so the page can tell it apart from a
    // failure.
    if (!chosen)
        return std::optional<StoredPdf>();
    auto stored = store_and_authorize(host, engine, paper_id, chosen->string());
    if (!stored)
        return stored.error();
    return std::optional(std::move(stored.value()));
}

Result<StoredPdf> library_store_pdf(
    Host& host, EngineCall const& engine, std::string const& paper_id, std::string const& source_path)
{
    if (auto checked = require_non_empty("paperId", paper_id); !checked)
        return checked.error();
    if (auto checked = require_non_empty("sourcePath", source_path); !checked)
        return checked.error();
    return store_and_authorize(host, engine, paper_id, source_path);
}

Result<RawBytes> library_read_pdf(Host& host, std::string const& path)
{
    if (auto checked = require_non_empty("path", path); !checked)
        return checked.error();
    // Only a path that resolve_in_store accepts is read, and its result, not the given text, is
    // opened.
    auto canonical = resolve_in_store(host, path);
    if (!canonical)
        return canonical.error();
    auto bytes = read_file(canonical.value(), "cannot read PDF");
    if (!bytes)
        return bytes.error();
    return RawBytes { Bytes(bytes->begin(), bytes->end()) };
}

Result<TranslatedPdf> library_translate_pdf(Host& host, EngineCall const& engine, std::string const& path,
    std::string const& target_lang, std::optional<std::vector<std::int64_t>> const& pages)
{
    if (auto checked = require_non_empty("path", path); !checked)
        return checked.error();
    // The language is normalised before the engine call, so the reply's targetLang matches what
    // was requested.
    auto const effective_lang = effective_target_lang(target_lang);
    auto canonical = resolve_in_store(host, path);
    if (!canonical)
        return canonical.error();
    // The call may wait up to translation_timeout, which is 180000 ms or three minutes.
    auto reply = engine("/v1/translations/pdf",
        translation_request(path_text(canonical.value()), effective_lang, pages), translation_timeout);
    // An engine failure is passed through unchanged, unlike the failures below.
    if (!reply)
        return reply.error();

    // Every failure after the engine answers, including a rejected or unreadable file, collapses
    // into this one error, and the detailed reason is dropped.
    Error const no_pdf { "translation produced no PDF (the provider may be offline)" };
    if (!reply->is_object())
        return no_pdf;
    auto const artifacts_member = reply->find("artifacts");
    std::vector<nlohmann::json> artifacts;
    // A missing or non-array "artifacts" member is treated as an empty list, which yields no_pdf.
    if (artifacts_member != reply->end() && artifacts_member->is_array())
        artifacts = artifacts_member->get<std::vector<nlohmann::json>>();
    auto const pdf_path = translated_pdf_path(artifacts);
    if (!pdf_path)
        return no_pdf;
    auto bytes = read_translated_pdf(host, canonical.value(), *pdf_path);
    if (!bytes)
        return no_pdf;

    TranslatedPdf translated;
    // Counts that are missing, negative or not integers become 0, and total_pages is passed on to
    // completed_page_numbers.
    translated.total_pages = count_or_zero(*reply, "total_pages");
    translated.completed_pages = count_or_zero(*reply, "completed_pages");
    translated.completed_page_numbers = completed_page_numbers(artifacts, translated.total_pages);
    translated.pdf_base64
        = base64_encode(std::string_view(reinterpret_cast<char const*>(bytes->data()), bytes->size()));
    translated.target_lang = effective_lang;
    return translated;
}

Result<std::optional<std::string>> library_save_text_file(
    Host& host, std::string const& default_name, std::string const& content)
{
    auto scripted = scripted_pick(host, "FENK_E2E_SAVE_TO");
    // A scripted save target is used only when it names exactly one path; none or several fall
    // back to the save dialog.
    auto const chosen = scripted && scripted->size() == 1
        ? std::optional<std::filesystem::path>(scripted->front())
        : host.dialogs().save_file(
              { .title = "Export", .filters = {}, .starting_folder = {}, .default_name = default_name });
    // Cancelling the save dialog returns an empty optional, not an error.
    if (!chosen)
        return std::optional<std::string>();
    if (auto written = write_file(*chosen, content, "cannot save file"); !written)
        return written.error();
    return std::optional(path_text(*chosen));
}

Result<void> library_clear_store(Host& host)
{
    auto store_dir = pdf_store_dir(host);
    if (!store_dir)
        return store_dir.error();
    std::error_code error;
    std::filesystem::remove_all(store_dir.value(), error);
    // A store folder that does not exist yet counts as cleared.
    if (error && error != std::errc::no_such_file_or_directory)
        return os_error("cannot clear library store", error);
    return {};
}

Result<void> library_remove_pdfs(Host& host, std::string const& paper_id)
{
    if (auto checked = require_non_empty("paperId", paper_id); !checked)
        return checked.error();
    auto store_dir = pdf_store_dir(host);
    if (!store_dir)
        return store_dir.error();
    // The paper id must pass safe_path_segment before it is joined to the store path; if it fails,
    // nothing is removed.
    auto segment = safe_path_segment(paper_id);
    if (!segment)
        return segment.error();
    std::error_code error;
    std::filesystem::remove_all(store_dir.value() / segment.value(), error);
    // Likewise, a paper with no stored PDFs is not an error.
    if (error && error != std::errc::no_such_file_or_directory)
        return os_error("cannot remove PDFs", error);
    return {};
}

}
