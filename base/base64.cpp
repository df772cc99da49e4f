#include "base/base64.h"
#include <algorithm>
#include <openssl/evp.h>

namespace fenk {

std::string base64_encode(std::string_view bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    // EVP_EncodeBlock takes an int length: encode in slices that are a multiple of 3 bytes.
    constexpr std::size_t slice = 3 * (1 << 20);
    std::size_t written = 0;
    for (std::size_t at = 0; at < bytes.size(); at += slice) {
        auto const length = std::min(slice, bytes.size() - at);
        written += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
            reinterpret_cast<unsigned char const*>(bytes.data() + at), static_cast<int>(length)));
    }
    out.resize(written);
    return out;
}

}
