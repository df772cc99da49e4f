#pragma once
// UTF-8 and white-space rules shared by the LaTeX build's text readers (compiler output, deps files, manifests).
#include <string>
#include <string_view>
#include <vector>

namespace fenk::latex_text {

// Decodes one code point at `at` and moves past it; an invalid sequence gives U+FFFD and one byte.
char32_t next_code_point(std::string_view text, std::size_t& at);
bool is_white_space(char32_t code_point); // Unicode White_Space
std::string_view trim_white_space(std::string_view text);
std::vector<std::string_view> split_white_space(std::string_view text);
bool is_valid_utf8(std::string_view text);

}
