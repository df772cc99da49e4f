#include "base/text.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <locale>
#include <stdexcept>

namespace fenk {

static constexpr char32_t replacement_character = 0xFFFD;

static std::size_t valid_sequence_length(std::string_view text, std::size_t at)
{
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // The allowed range of the second byte.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F; // Surrogates are not text.
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else
        return 0;
    if (at + length > text.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

char32_t next_code_point(std::string_view text, std::size_t& at)
{
    std::size_t const length = valid_sequence_length(text, at);
    if (length == 0) {
        ++at;
        return replacement_character;
    }
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    char32_t code = 0;
    switch (length) {
    case 1:
        code = byte(0);
        break;
    case 2:
        code = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        break;
    case 3:
        code = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        break;
    default:
        code = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        break;
    }
    at += length;
    return code;
}

void append_utf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool is_valid_utf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        // Most text is ASCII: eight bytes at a time while none has its high bit set.
        std::uint64_t eight = 0;
        if (at + sizeof eight <= text.size()
            && (std::memcpy(&eight, text.data() + at, sizeof eight), (eight & 0x8080808080808080u) == 0)) {
            at += sizeof eight;
            continue;
        }
        std::size_t const length = valid_sequence_length(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t const length = valid_sequence_length(bytes, at);
        if (length == 0) {
            append_utf8(out, replacement_character);
            ++at;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string path_text(std::filesystem::path const& path) { return lossy_utf8(path.native()); }

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The length of the white space character at `at`, or 0.
static std::size_t white_space_at(std::string_view text, std::size_t at)
{
    if (valid_sequence_length(text, at) == 0)
        return 0;
    std::size_t next = at;
    return is_white_space(next_code_point(text, next)) ? next - at : 0;
}

std::string_view trim_white_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t const length = white_space_at(text, begin);
        if (length == 0)
            break;
        begin += length;
    }
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();) {
        std::size_t const length = white_space_at(text, at);
        if (length == 0) {
            std::size_t const sequence = valid_sequence_length(text, at);
            at += sequence == 0 ? 1 : sequence;
            end = at;
        } else {
            at += length;
        }
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text)
{
    std::vector<std::string_view> tokens;
    std::size_t start = std::string_view::npos;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t const length = white_space_at(text, at);
        if (length != 0) {
            if (start != std::string_view::npos)
                tokens.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
            at += length;
            continue;
        }
        if (start == std::string_view::npos)
            start = at;
        std::size_t const sequence = valid_sequence_length(text, at);
        at += sequence == 0 ? 1 : sequence;
    }
    if (start != std::string_view::npos)
        tokens.push_back(text.substr(start));
    return tokens;
}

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

std::size_t utf16_length(std::string_view utf8)
{
    std::size_t units = 0;
    for (char c : utf8) {
        auto const byte = static_cast<unsigned char>(c);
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
        if (counted + width > units)
            break;
        counted += width;
        bytes += utf8_sequence_length(lead);
    }
    return utf8.substr(0, std::min(bytes, utf8.size()));
}

std::string fold_case(std::string_view text)
{
    // The C.UTF-8 locale's tables, whatever the process locale is: the engine never calls setlocale.
    static std::locale const utf8 = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (std::runtime_error const&) {
            return std::locale::classic(); // ASCII only, but never a crash.
        }
    }();
    auto const& ctype = std::use_facet<std::ctype<wchar_t>>(utf8);
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
        append_utf8(folded, static_cast<char32_t>(ctype.tolower(static_cast<wchar_t>(next_code_point(text, at)))));
    return folded;
}

}
