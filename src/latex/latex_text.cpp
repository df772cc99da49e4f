/*
 * Decodes UTF-8 and applies Unicode white-space rules over string_views. next_code_point is the
 * decoder the other functions use: trim_white_space and split_white_space step through the text
 * one code point at a time and slice the original view at byte offsets, so an invalid byte decodes
 * to U+FFFD, counts as non-space and stays in the result unchanged. is_valid_utf8 compares the
 * text with its lossy_utf8 repair.
 */
#include "latex/latex_text.h"
#include "lib/child_process.h"

namespace fenk::latex_text {

char32_t next_code_point(std::string_view text, std::size_t& at)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char const lead = byte(at);
    // Lead bytes 80–C1 and F5–FF give length 0, which shuts out stray continuation bytes, overlong
    // two-byte forms and values past U+10FFFF. The caller must keep at below text.size().
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    bool valid = length > 0 && at + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k)
        valid = (byte(at + k) & 0xC0) == 0x80;
    // Rejects overlong three-byte forms (E0 then under A0) and surrogates D800–DFFF (ED then over
    // 9F).
    if (valid && length == 3)
        valid = !(lead == 0xE0 && byte(at + 1) < 0xA0) && !(lead == 0xED && byte(at + 1) > 0x9F);
    // Rejects overlong four-byte forms (F0 then under 90) and values above U+10FFFF (F4 then over
    // 8F).
    if (valid && length == 4)
        valid = !(lead == 0xF0 && byte(at + 1) < 0x90) && !(lead == 0xF4 && byte(at + 1) > 0x8F);
    if (!valid) {
        // Moving one byte lets the next byte be tried as a new start, so each bad byte gives one
        // U+FFFD.
        ++at;
        return 0xFFFD;
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes. For
    // "é" (C3 A9): C3 & 1F = 3, then (3 << 6) | 29 = E9.
    char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        code_point = (code_point << 6) | (byte(at + k) & 0x3F);
    at += length;
    return code_point;
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text)
{
    std::size_t start = 0;
    std::size_t end = 0; // One past the last character that is not white space.
    bool seen = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t const before = at;
        if (!is_white_space(next_code_point(text, at))) {
            if (!seen)
                start = before;
            seen = true;
            // Set past each non-space code point, so trailing white space is left out; empty or
            // all-space text gives an empty view.
            end = at;
        }
    }
    return seen ? text.substr(start, end - start) : std::string_view();
}

std::vector<std::string_view> split_white_space(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t word_start = std::string_view::npos;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t const before = at;
        bool const space = is_white_space(next_code_point(text, at));
        // Runs of white space add no empty words; the last word is added after the loop.
        if (space && word_start != std::string_view::npos) {
            words.push_back(text.substr(word_start, before - word_start));
            word_start = std::string_view::npos;
        } else if (!space && word_start == std::string_view::npos) {
            word_start = before;
        }
    }
    if (word_start != std::string_view::npos)
        words.push_back(text.substr(word_start));
    return words;
}

bool is_valid_utf8(std::string_view text)
{
    return lossy_utf8(text) == text;
}

}
