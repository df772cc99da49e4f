#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace fenk {

// Appends two lowercase hexadecimal digits per byte, high nibble first.
void hex_encode(std::span<std::uint8_t const> bytes, std::string& out);
std::string hex_encode(std::span<std::uint8_t const> bytes);

}
