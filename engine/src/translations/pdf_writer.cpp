#include "translations/pdf_writer.h"
#include <array>
#include <cstdio>
#include <zlib.h>

namespace fenk::engine {

static Result<std::string> deflate(std::string_view bytes)
{
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<Bytef const*>(bytes.data()),
            static_cast<uLong>(bytes.size()), 6)
        != Z_OK)
        return Error { "cannot compress a PDF stream" };
    out.resize(size);
    return out;
}

static std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

Result<std::string> write_pdf(std::vector<PdfPage> const& pages)
{
    // Objects: 1 catalog, 2 page tree, 3 font, then per page: page, content, and the image when there is one.
    std::vector<std::string> objects(3);
    std::string kids;
    for (auto const& page : pages) {
        auto const page_object = objects.size() + 1;
        auto const content_object = page_object + 1;
        auto const image_object = page_object + 2;
        kids += std::to_string(page_object) + " 0 R ";
        std::string resources = "/Font << /F1 3 0 R >>";
        if (page.image)
            resources += " /XObject << /Im1 " + std::to_string(image_object) + " 0 R >>";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(page.width) + " "
            + number(page.height) + "] /Resources << " + resources + " >> /Contents " + std::to_string(content_object)
            + " 0 R >>");
        auto content = deflate(page.content);
        if (!content)
            return content.error();
        objects.push_back("<< /Length " + std::to_string(content->size()) + " /Filter /FlateDecode >>\nstream\n"
            + *content + "\nendstream");
        if (page.image) {
            auto pixels = deflate(page.image->samples);
            if (!pixels)
                return pixels.error();
            objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(page.image->pixel_width)
                + " /Height " + std::to_string(page.image->pixel_height) + " /ColorSpace "
                + (page.image->gray ? "/DeviceGray" : "/DeviceRGB")
                + " /BitsPerComponent 8 /Filter /FlateDecode /Length " + std::to_string(pixels->size())
                + " >>\nstream\n" + *pixels + "\nendstream");
        }
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    if (!kids.empty())
        kids.pop_back();
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"; // The binary comment line tells transfer tools this is not text.
    std::vector<std::size_t> offsets;
    for (std::size_t index = 0; index < objects.size(); ++index) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    auto const xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto const offset : offsets) {
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Code points of WinAnsi's 0x80-0x9F range, in byte order; 0 where the byte is unused.
static constexpr std::array<char32_t, 32> win_ansi_high { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };

static char win_ansi_byte(char32_t code)
{
    if (code >= 0x20 && code < 0x7F)
        return static_cast<char>(code);
    if (code >= 0xA0 && code <= 0xFF)
        return static_cast<char>(code);
    for (std::size_t index = 0; index < win_ansi_high.size(); ++index) {
        if (win_ansi_high[index] == code && code != 0)
            return static_cast<char>(0x80 + index);
    }
    return '?';
}

std::string to_win_ansi(std::string_view utf8)
{
    std::string out;
    std::size_t index = 0;
    while (index < utf8.size()) {
        auto const lead = static_cast<unsigned char>(utf8[index]);
        std::size_t length = lead < 0x80 ? 1
            : (lead >> 5) == 0x6         ? 2
            : (lead >> 4) == 0xE         ? 3
            : (lead >> 3) == 0x1E        ? 4
                                         : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length != 0 && index + length <= utf8.size();
        for (std::size_t next = 1; valid && next < length; ++next) {
            auto const byte = static_cast<unsigned char>(utf8[index + next]);
            valid = (byte & 0xC0) == 0x80;
            code = (code << 6) | (byte & 0x3F);
        }
        if (!valid) {
            out += '?';
            ++index;
            continue;
        }
        index += length;
        if (code == '\t')
            out += ' ';
        else if (code < 0x20 || code == 0x7F)
            continue;
        else
            out += win_ansi_byte(code);
    }
    return out;
}

std::string pdf_string(std::string_view win_ansi)
{
    std::string out = "(";
    for (char const c : win_ansi) {
        auto const byte = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + ")";
}

// Helvetica's advance widths for the printable ASCII range, from its font metrics.
static constexpr std::array<short, 95> ascii_widths { 278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278,
    333, 278, 278, 556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722,
    722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,
    278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556, 556, 556,
    333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584 };

int helvetica_width(std::string_view win_ansi)
{
    int width = 0;
    for (char const c : win_ansi) {
        auto const byte = static_cast<unsigned char>(c);
        width += byte >= 0x20 && byte < 0x7F ? ascii_widths[byte - 0x20] : 556;
    }
    return width;
}

}
