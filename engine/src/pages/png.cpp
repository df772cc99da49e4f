#include "pages/png.h"
#include <cstdint>
#include <zlib.h>

namespace fenk::engine {

static void append_big_endian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// A chunk: its length, type, data and the CRC of type and data.
static void append_chunk(std::string& out, std::string_view type, std::string_view data)
{
    append_big_endian(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type);
    body += data;
    out += body;
    append_big_endian(
        out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<Bytef const*>(body.data()), body.size())));
}

Result<std::string> encode_png(int width, int height, std::string_view rgb)
{
    std::string header;
    append_big_endian(header, static_cast<std::uint32_t>(width));
    append_big_endian(header, static_cast<std::uint32_t>(height));
    header += std::string { 8, 2, 0, 0, 0 }; // 8 bits per sample, RGB, deflate, adaptive filtering, no interlace.

    // Each row starts with its filter type, 0: none.
    auto const row_bytes = static_cast<std::size_t>(width) * 3;
    std::string raw;
    raw.reserve((row_bytes + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        raw.append(rgb.substr(y * row_bytes, row_bytes));
    }
    uLongf compressed_size = compressBound(raw.size());
    std::string compressed(compressed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressed_size,
            reinterpret_cast<Bytef const*>(raw.data()), raw.size(), Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return Error { "cannot compress the page image" };
    compressed.resize(compressed_size);

    std::string png = "\x89PNG\r\n\x1A\n";
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", compressed);
    append_chunk(png, "IEND", {});
    return png;
}

}
