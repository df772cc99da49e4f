/*
 * Converts bytes to and from padded standard base64 with OpenSSL's block calls. Long input is fed
 * in slices whose lengths fit those calls' int parameter. Decoding refuses text that OpenSSL
 * rejects or whose length is not a multiple of four.
 */
#include "base/base64.h"
#include <algorithm>
#include <openssl/evp.h>

namespace fenk {

std::string base64_encode(std::string_view bytes)
{
    // Four characters for each started group of three bytes: 5 bytes give 4 * ((5 + 2) / 3) = 8.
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

std::optional<std::string> base64_decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out(3 * (text.size() / 4), '\0');
    // A multiple of four, so every slice before the last holds whole groups.
    constexpr std::size_t slice = 4 * (1 << 20);
    std::size_t written = 0;
    for (std::size_t at = 0; at < text.size(); at += slice) {
        auto const length = std::min(slice, text.size() - at);
        auto const decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
            reinterpret_cast<unsigned char const*>(text.data() + at), static_cast<int>(length));
        if (decoded < 0)
            return std::nullopt;
        written += static_cast<std::size_t>(decoded);
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    auto const padding = text.ends_with("==") ? 2u : text.ends_with("=") ? 1u : 0u;
    // Example: "Zg==" decodes to 3 bytes, less 2 for padding, which leaves the 1 byte "f".
    out.resize(written - padding);
    return out;
}

}
