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
    std::string title; // The document information's Title, else the XMP dc:title; "" when blank or not to be trusted.
    std::vector<std::string> authors; // The Info dictionary's Author, else the XMP dc:creator list; none when an account's.
    // The XMP publication or cover date, else the year page 1 prints as its date (`printed_year`); a file's creation
    // date is not when it was published.
    std::optional<int> year;
    std::string first_page_title; // Page 1's lines set in its largest type at the top, joined; "" when none stand out.
    std::vector<std::string> first_page_authors; // The plain names printed under that title.
    int page_count = 0;
    std::vector<PageText> pages; // The pages read, from 1.
};

// No text at all (a scan), or text that is mostly garbled: control codes and unassigned characters, words mixing
// scripts no language mixes, or accented Latin-1 letters in place of Cyrillic ones. Fonts without a map from their
// glyphs to characters extract as such.
PdfTextQuality text_quality(std::vector<PageText> const&);

// A title or a name without control codes (a garbled font's U+0001): each becomes a space, spaces collapsed.
std::string without_controls(std::string_view);

// A document information value that a program or an account filled in rather than the author: a template's name
// ("Proceedings Template - WORD"), a file name, "Microsoft Word - …", "untitled".
bool template_title(std::string_view);
// An account or a machine's owner rather than a person ("Administrator", "End User Computing Services", "jsmith").
bool account_author(std::string_view);
// A title page's genre line rather than its title ("Doctoral Thesis", "A dissertation submitted …"), or a section's
// heading ("References").
bool genre_line(std::string_view);
// A line that labels a document rather than titling it: a cover's labelled field ("学校代码：10022", "分类号：TP391",
// "作者姓名：…"), a status in parentheses ("（试行）"), a journal's running head ("PROCEEDINGS OF THE IEEE, VOL. 66").
bool label_line(std::string_view);
// An institution's name on a title page ("UNIVERSITY OF CALIFORNIA,", "Stanford University", "电子科技大学").
bool institution_line(std::string_view);

// Text as poppler hands over metadata it took for PDFDocEncoding: one character per byte. Bytes that are UTF-8, as XMP
// always is, are read as such ("ThÃ¸rvÃ¤ld" → "Thørväld").
std::string metadata_text(std::u32string_view);

// What indexing says of a PDF whose pages give search nothing.
inline constexpr char no_text_found[] = "No text found in this PDF (scanned?)";
inline constexpr char unreadable_text[]
    = "The text of this PDF cannot be read: its fonts do not say which characters they show, so it cannot be searched";

// The failure of a PDF that asks for a password to open.
inline constexpr char password_protected[] = "This PDF is password-protected";

// Authors of an Info dictionary's Author entry: separated by ";", "," or " and ".
std::vector<std::string> split_author_info(std::string const&);

// The year a page prints as its date, from its lines: in a date ("May 26, 2014", "July-August 1978", "2014年5月"), a
// copyright ("Copyright 2007 ACM") or a journal's or meeting's line ("Vol. 27, … 1948", "SOSP’07, October 14–17,
// 2007"); the latest of them, as a paper received in one year and published in the next prints both. None from a
// year in running text.
std::optional<int> printed_year(std::vector<TextBox> const& lines);

// The XMP packet's dc:creator names, and the year of its prism:publicationDate or prism:coverDate.
std::vector<std::string> xmp_creators(std::string_view xmp);
std::optional<int> xmp_year(std::string_view xmp);

// The failures of a PDF whose page, or whole text, passes what is read of it (Unprocessable).
inline constexpr char page_too_large[] = "this PDF page is too large to read";
inline constexpr char document_too_large[] = "this PDF is too large to read";
// What is read of one page and of a whole document; past them the reading fails.
inline constexpr std::size_t page_text_limit = 1u << 20; // Bytes of a page's text.
inline constexpr std::size_t page_word_limit = 100000;
inline constexpr std::size_t document_text_limit = 64u << 20; // Bytes of all pages' text.

// Reads at most `page_limit` pages (all without one), telling `progress` (page, page count) before each page; when
// it answers false the reading stops there. It runs in a reader process of its own, under bounds of memory and of
// processor time for each page (see pdf_reader.h), as poppler reads a page whole, whatever it holds. Errors:
// `password_protected`, "the PDF could not be read: …" when it cannot be parsed, `page_too_large`,
// `document_too_large`, `reading_stopped`.
inline constexpr char reading_stopped[] = "the reading was stopped";
Result<PdfText> read_pdf_text(std::filesystem::path const&, std::optional<int> page_limit = std::nullopt,
    std::function<bool(int, int)> const& progress = {});

// The same reading in this process, with no bound but the text limits above: the reader process runs it.
Result<PdfText> read_pdf_text_here(std::filesystem::path const&, std::optional<int> page_limit,
    std::function<bool(int, int)> const& progress);

}
