#pragma once
// UTF-8 and white-space helpers for paths, user input and tool output: paths on Linux are bytes, the renderer speaks
// UTF-8.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fenk {

bool is_valid_utf8(std::string_view text);

// Lossy UTF-8: invalid sequences become U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The path as UTF-8 text, every invalid sequence replaced by U+FFFD; never fails.
std::string path_text(std::filesystem::path const& path);

bool is_white_space(char32_t); // Unicode White_Space

// Unicode White_Space at both ends removed; invalid UTF-8 is left as it is.
std::string_view trim_white_space(std::string_view text);
std::vector<std::string_view> split_white_space(std::string_view text);

// Decodes one code point at `at`, advancing it; U+FFFD and one byte for an invalid sequence.
char32_t next_code_point(std::string_view text, std::size_t& at);
void append_utf8(std::string& out, char32_t code_point);

// Length in bytes of the UTF-8 sequence that begins with this byte (1 for a stray byte).
std::size_t utf8_sequence_length(unsigned char lead);

// Simple Unicode lower-casing for case-insensitive matching ("Éclair" and "ÉCLAIR" fold alike); invalid sequences
// become U+FFFD.
std::string fold_case(std::string_view text);

// UTF-16 code units of valid UTF-8 text: the renderer counts columns in JavaScript string units.
std::size_t utf16_length(std::string_view utf8);

// The longest prefix of valid UTF-8 text that holds at most `units` UTF-16 code units, never splitting a character.
std::string_view utf16_prefix(std::string_view utf8, std::size_t units);

}
