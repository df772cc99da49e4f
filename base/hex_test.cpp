#include "base/hex.h"
#include <gtest/gtest.h>
#include <vector>

using namespace fenk;

TEST(HexEncode, appends_two_lowercase_digits_per_byte)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string_view expected;
    };
    Case const cases[] = { { {}, "" }, { { 0x00, 0xAB }, "00ab" }, { { 0x00, 0x0F, 0xF0, 0xFF }, "000ff0ff" } };
    for (auto const& c : cases) {
        std::string out = "id-";
        hex_encode(c.bytes, out);
        EXPECT_EQ(out, "id-" + std::string(c.expected));
    }
}
