#pragma once
// A PNG file of 8-bit RGB pixels, compressed with zlib: what the page image route answers.
#include "base/result.h"
#include <string>
#include <string_view>

namespace fenk::engine {

// `rgb` holds width × height × 3 bytes, row by row from the top.
Result<std::string> encode_png(int width, int height, std::string_view rgb);

}
