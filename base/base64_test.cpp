#include "base/base64.h"
#include <gtest/gtest.h>

using namespace fenk;

TEST(Base64Encode, pads_to_whole_groups)
{
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foo"), "Zm9v");
    EXPECT_EQ(base64_encode("\xFB\xFF"), "+/8=");
}
