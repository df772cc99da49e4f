#pragma once
// UTF-8 checks and UTF-16 measures: the renderer counts columns in JavaScript string units.
#include <cstddef>
#include <string_view>

namespace fenk::engine {

bool is_valid_utf8(std::string_view);

// UTF-16 code units of valid UTF-8 text.
std::size_t utf16_length(std::string_view utf8);

// The longest prefix of valid UTF-8 text that holds at most `units` UTF-16 code units, never splitting a character.
std::string_view utf16_prefix(std::string_view utf8, std::size_t units);

// Length in bytes of the UTF-8 sequence that begins with this byte (1 for a stray byte).
std::size_t utf8_sequence_length(unsigned char lead);

}
