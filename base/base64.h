#pragma once
#include <string>
#include <string_view>

namespace fenk {

// Standard alphabet, padded to whole groups of four.
std::string base64_encode(std::string_view bytes);

}
