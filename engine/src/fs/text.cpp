/*
 * UTF-8 helpers the search uses to step through characters and to turn byte offsets into the
 * editor's UTF-16 columns. The length and prefix functions look only at lead bytes and so assume
 * valid text. is_valid_utf8 is the full check.
 */
#include "fs/text.h"
#include <algorithm>

namespace fenk::engine {

// Continuation bytes (0x80 to 0xBF) fall through to 1, so a stray byte still moves a scan forward.
std::size_t utf8_sequence_length(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

bool is_valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto const lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        char32_t code;
        // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads past 0xF4 would
        // pass U+10FFFF, so both are refused.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto const next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))
            || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::size_t utf16_length(std::string_view utf8)
{
    std::size_t units = 0;
    for (char c : utf8) {
        auto const byte = static_cast<unsigned char>(c);
        // Each non-continuation byte starts a character. A four-byte one becomes a surrogate pair,
        // so "😀é" is 6 bytes and 3 units.
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::string_view utf16_prefix(std::string_view utf8, std::size_t units)
{
    std::size_t bytes = 0;
    std::size_t counted = 0;
    while (bytes < utf8.size()) {
        auto const lead = static_cast<unsigned char>(utf8[bytes]);
        std::size_t const width = lead >= 0xF0 ? 2 : 1;
        // Stops before a character that would pass `units`, so a pair is never split: "😀a" with
        // units 1 gives an empty prefix.
        if (counted + width > units)
            break;
        counted += width;
        bytes += utf8_sequence_length(lead);
    }
    // The min covers a last sequence whose lead promises more bytes than remain.
    return utf8.substr(0, std::min(bytes, utf8.size()));
}

}
