#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace fenk {

// Standard alphabet, padded to whole groups of four.
std::string base64_encode(std::string_view bytes);
// Standard alphabet, padded; nullopt for anything else (white space included).
std::optional<std::string> base64_decode(std::string_view text);

}
