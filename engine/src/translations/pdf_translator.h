#pragma once
// The deterministic test translator for stored PDFs. State is kept per (SHA-256 of the file, target language)
// under "<data>/translations/<sha256>/<lang>/": "page-NNNN.pdf" for every page translated so far, and
// "translated.pdf", the whole document in its original order with those pages replaced. Calls are cumulative,
// so the reader can fill its copy page by page, also across engine restarts.
#include "base/result.h"
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fenk::engine {

inline constexpr std::string_view translation_languages[] = { "ko", "ja", "zh", "en" };

struct PdfTranslationRequest {
    std::filesystem::path file; // Canonical, already confined to the PDF store.
    std::optional<std::vector<std::uint32_t>> pages; // Nullopt: every page. Pages past the end are ignored.
    std::string target_lang; // One of `translation_languages`: it names a folder.
};

struct PdfTranslation {
    std::filesystem::path translated_pdf;
    std::vector<std::pair<std::uint32_t, std::filesystem::path>> page_pdfs; // Every page done so far, ascending.
    std::uint32_t total_pages = 0;
};

class PdfTranslator {
public:
    explicit PdfTranslator(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }

    // Errors: "This file is not a PDF", "This PDF is protected by a password", "cannot read the PDF: <cause>",
    // "cannot write the translation: <cause>".
    Result<PdfTranslation> translate(PdfTranslationRequest const&);
    // Removes every stored translation, after the one running (if any) has finished.
    Result<void> erase_all();
    // Removes `folder` and what it holds; a link there is removed, not followed. A missing folder is not an error.
    static Result<void> erase_folder(std::filesystem::path const& folder);

private:
    std::filesystem::path m_folder;
    std::mutex
        m_mutex; // One translation at a time: each already uses a core, and calls for one file must not interleave.
};

// "page-0007.pdf"; wider numbers keep all their digits.
std::string page_file_name(std::uint32_t page);

}
