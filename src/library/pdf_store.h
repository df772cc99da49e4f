#pragma once
// The managed copies of reference PDFs: "library/pdfs" in the application data folder, one folder per paper,
// nothing but the copied files. The engine may read the store once it is told about it.
#include "base/result.h"
#include "project/project_files.h"
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace fenk {

class Host;

constexpr std::string_view library_log_target = "fenk_desktop_lib::library";
constexpr std::chrono::milliseconds store_authorization_timeout { 30000 };
constexpr std::size_t max_segment_characters = 120;

// Only builds the path: the folders come into being with the first copy.
Result<std::filesystem::path> pdf_store_dir(Host const&);

// One file or folder name made from a paper id or a file name, never "." or ".." and never empty:
// "cannot derive a safe path segment from \"<text>\"".
Result<std::string> safe_path_segment(std::string_view text);

// The last component of a path whose components "/" or "\" separate; empty for a root, "..", or nothing.
std::string last_path_component(std::string_view path);

constexpr std::size_t pdf_signature_window = 1024;
constexpr std::string_view not_a_pdf = "cannot copy PDF: the file is not a PDF";

// "%PDF-" starts within the first 1024 bytes, where readers look for it.
bool has_pdf_signature(std::string_view head);

// Copies the source into the paper's folder, replacing a file of the same cleaned name; answers the destination.
// Only a regular file with the PDF signature is copied.
Result<std::filesystem::path> copy_pdf_into_store(
    std::filesystem::path const& store_dir, std::string_view paper_id, std::string const& source_path);

// The canonical path when it lies in the store (the store folder itself included), decided component by component
// after every link is resolved.
Result<std::filesystem::path> resolve_in_store(Host const&, std::string const& path);

// A refusal only spoils the engine's access, so it is logged and the caller goes on.
void authorize_pdf_store(Host const&, EngineCall const&);

}
