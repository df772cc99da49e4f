#include "base/hex.h"

namespace fenk {

void hex_encode(std::span<std::uint8_t const> bytes, std::string& out)
{
    static constexpr char digits[] = "0123456789abcdef";
    out.reserve(out.size() + bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
}

std::string hex_encode(std::span<std::uint8_t const> bytes)
{
    std::string out;
    hex_encode(bytes, out);
    return out;
}

}
