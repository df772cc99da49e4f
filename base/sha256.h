#pragma once
#include "base/result.h"
#include <filesystem>
#include <string>
#include <string_view>

namespace fenk {

// The SHA-256 of a file's bytes as 64 lowercase hexadecimal digits, read in chunks so a large PDF is never held
// whole. Errors: "<what>: <os error>", or "<what>: no SHA-256 digest available".
Result<std::string> sha256_of_file(std::filesystem::path const&, std::string const& what);

// The SHA-256 of these bytes as 64 lowercase hexadecimal digits.
std::string sha256_of_text(std::string_view bytes);

}
