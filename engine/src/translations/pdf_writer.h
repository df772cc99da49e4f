#pragma once
// A small PDF writer for the engine's own documents: pages of a given size holding text in the standard Helvetica
// font (WinAnsi encoding) and, optionally, one full-page RGB image under the text. Streams are Flate-compressed.
#include "base/result.h"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

struct PdfImage {
    int pixel_width = 0;
    int pixel_height = 0;
    std::string samples; // Rows top to bottom: three bytes per pixel (RGB), or one when `gray`.
    bool gray = false;
};

struct PdfPage {
    double width = 612; // Points.
    double height = 792;
    std::string content; // Page content operators; the font is "/F1", the image "/Im1".
    std::optional<PdfImage> image;
};

// Error: "cannot compress a PDF stream".
Result<std::string> write_pdf(std::vector<PdfPage> const&);

// UTF-8 to WinAnsi bytes: what Helvetica cannot show becomes "?"; tabs become blanks, other controls are dropped.
std::string to_win_ansi(std::string_view utf8);

// A PDF literal string "( ... )" of WinAnsi bytes, escaped so any byte is safe.
std::string pdf_string(std::string_view win_ansi);

// Width of WinAnsi text in Helvetica, in thousandths of the font size.
int helvetica_width(std::string_view win_ansi);

}
