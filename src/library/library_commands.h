#pragma once
// The library_ command bodies: choosing files to import, bringing PDFs into the store, reading, removing and
// clearing them, translating a stored PDF through the engine, and saving an exported text where the user chooses.
#include "contract/command.h"
#include "project/project_files.h"
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk {

class Host;
class Supervisor;

constexpr std::chrono::milliseconds translation_timeout { 180000 };

struct StoredPdf {
    std::string path; // the copy as the store folder spells it, not canonical
};
void to_json(nlohmann::json&, StoredPdf const&);

// Reference lists larger than this are refused: the renderer receives them whole.
constexpr std::uintmax_t largest_import_list = 32 * 1024 * 1024;

// A file chosen in the import picker. A reference list (.bib, .ris, .txt) comes with its bytes, read here, or
// with the reason they could not be read; any other file (a PDF) with its path only.
struct PickedImport {
    std::string path;
    std::string name;
    std::optional<std::string> content_base64;
    std::optional<std::string> error;
};
void to_json(nlohmann::json&, PickedImport const&);

struct TranslatedPdf {
    std::vector<std::uint64_t> completed_page_numbers;
    std::uint64_t completed_pages = 0;
    std::string pdf_base64;
    std::string target_lang;
    std::uint64_t total_pages = 0;
};
void to_json(nlohmann::json&, TranslatedPdf const&);

// "<key> must be a non-empty string" for a text that is blank; the text itself is used untrimmed.
Result<void> require_non_empty(std::string_view key, std::string const& value);

// "ko", "ja", "zh" or "en" as given, every other text "ko".
std::string effective_target_lang(std::string_view target_lang);
// The page numbers the engine can take, or nothing when none is left: then every page is meant.
std::optional<std::vector<std::uint32_t>> translation_pages(std::optional<std::vector<std::int64_t>> const& pages);
// The engine's reply body for the translation of `path`.
nlohmann::json translation_request(std::string const& canonical_path, std::string const& target_lang,
    std::optional<std::vector<std::int64_t>> const& pages);

// What the PDFs are picked for: the library's import, or the one submission a review reads.
enum class PdfPick { Import, Review };
Result<std::vector<std::string>> library_pick_pdfs(Host&, PdfPick = PdfPick::Import);
Result<std::vector<PickedImport>> library_pick_import_files(Host&);
Result<std::optional<StoredPdf>> library_attach_pdf(Host&, EngineCall const&, std::string const& paper_id);
Result<StoredPdf> library_store_pdf(
    Host&, EngineCall const&, std::string const& paper_id, std::string const& source_path);
Result<RawBytes> library_read_pdf(Host&, std::string const& path);
Result<TranslatedPdf> library_translate_pdf(Host&, EngineCall const&, std::string const& path,
    std::string const& target_lang, std::optional<std::vector<std::int64_t>> const& pages);
Result<std::optional<std::string>> library_save_text_file(
    Host&, std::string const& default_name, std::string const& content);
Result<void> library_clear_store(Host&);
Result<void> library_remove_pdfs(Host&, std::string const& paper_id);

}
