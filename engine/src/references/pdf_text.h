#pragma once
// What the library reads from a PDF file: its signature and digest, its document information and its pages' text.
#include "base/result.h"
#include "references/store.h"
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace fenk::engine {

// Whether the file begins (within its first KiB, as readers allow) with "%PDF-".
bool has_pdf_signature(std::filesystem::path const&);

struct PdfText {
    std::string title; // The document information's Title, else the XMP dc:title; "" when blank.
    std::vector<std::string> authors; // The Info dictionary's Author, else the XMP dc:creator list.
    std::optional<int> year; // The XMP publication date, else the Info dictionary's CreationDate.
    std::string first_page_title; // Page 1's lines set in its largest type at the top, joined; "" when none stand out.
    int page_count = 0;
    std::vector<PageText> pages; // The pages read, from 1.
};

// The failure of a PDF that asks for a password to open.
inline constexpr char password_protected[] = "This PDF is password-protected";

// Authors of an Info dictionary's Author entry: separated by ";", "," or " and ".
std::vector<std::string> split_author_info(std::string const&);

// The XMP packet's dc:creator names, and the year of its prism:publicationDate, prism:coverDate or dc:date.
std::vector<std::string> xmp_creators(std::string_view xmp);
std::optional<int> xmp_year(std::string_view xmp);

// Reads at most `page_limit` pages (all without one), telling `progress` (page, page count) before each page; when
// it answers false the reading stops there. Errors: `password_protected`, "the PDF could not be read: …" when it
// cannot be parsed, `reading_stopped`.
inline constexpr char reading_stopped[] = "the reading was stopped";
Result<PdfText> read_pdf_text(std::filesystem::path const&, std::optional<int> page_limit = std::nullopt,
    std::function<bool(int, int)> const& progress = {});

}
