#include "ids/engine_id.h"
#include <array>
#include <openssl/rand.h>

namespace fenk::engine {

Result<std::string> new_engine_id(std::string_view prefix)
{
    std::array<unsigned char, 8> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        return Error { "cannot make an id: the random source failed" };
    static constexpr char digits[] = "0123456789abcdef";
    std::string id(prefix);
    for (auto const byte : bytes) {
        id += digits[byte >> 4];
        id += digits[byte & 0x0F];
    }
    return id;
}

}
