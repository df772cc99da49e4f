#include "base/sha256.h"
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fenk {

TEST(Sha256OfFile, hashes_the_bytes_and_names_what_failed)
{
    auto const path = std::filesystem::temp_directory_path() / ("fenk-sha256-" + std::to_string(::getpid()));
    std::ofstream(path, std::ios::binary) << "abc";
    auto digest = sha256_of_file(path, "cannot read PDF");
    ASSERT_TRUE(digest) << digest.error().text;
    EXPECT_EQ(*digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::filesystem::remove(path);

    auto missing = sha256_of_file(path, "cannot read PDF");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "cannot read PDF: No such file or directory (os error 2)");
}

}
