#pragma once
// What the library reads from a PDF file: its signature and digest, its document information and its pages' text.
#include "base/result.h"
#include "references/store.h"
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fenk::engine {

// Whether the file begins (within its first KiB, as readers allow) with "%PDF-".
bool has_pdf_signature(std::filesystem::path const&);

// Lower-case hex SHA-256 of the file's bytes.

struct PdfText {
    std::string title; // The document information's Title, "" when blank.
    std::string author;
    int page_count = 0;
    std::vector<PageText> pages; // The pages read, from 1.
};

// Reads at most `page_limit` pages (all without one), telling `progress` (page, page count) before each page.
// Error: the document is encrypted or cannot be parsed ("the PDF could not be read: …").
Result<PdfText> read_pdf_text(std::filesystem::path const&, std::optional<int> page_limit = std::nullopt,
    std::function<void(int, int)> const& progress = {});

}
