/*
 * Checks encoding against known padded outputs, and that decoding gives back the encoded bytes
 * while refusing wrong lengths, foreign characters and spaces.
 */
#include "base/base64.h"
#include <gtest/gtest.h>

using namespace fenk;

TEST(Base64Encode, pads_to_whole_groups)
{
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foo"), "Zm9v");
    // Two bytes whose groups use the alphabet's '+' and '/'.
    EXPECT_EQ(base64_encode("\xFB\xFF"), "+/8=");
}

TEST(Base64Decode, gives_back_the_bytes_and_refuses_other_text)
{
    for (std::string_view bytes : { "", "f", "fo", "foo", "\xFB\xFF", "M\xFCller" })
        EXPECT_EQ(base64_decode(base64_encode(bytes)), std::string(bytes));
    for (std::string_view text : { "Zg=", "Zm9v!A==", "Zm 9" })
        EXPECT_EQ(base64_decode(text), std::nullopt) << text;
}
