/*
 * Checks that write_all sends 4000 bytes through a pipe in full. It also checks that its error
 * text is the caller's words, a colon, and the system's message with its error number.
 */
#include "base/unique_fd.h"
#include "base/write_all.h"
#include <gtest/gtest.h>

using namespace fenk;

TEST(WriteAll, writes_every_byte)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd const reader(ends[0]);
    UniqueFd const writer(ends[1]);
    std::string const content(4000, 'x');
    ASSERT_TRUE(write_all(writer.get(), content, "cannot write"));
    // The buffer is one byte larger than the content, so a read that returns exactly 4000 shows
    // that nothing extra was written.
    std::string read_back(content.size() + 1, '\0');
    EXPECT_EQ(::read(reader.get(), read_back.data(), read_back.size()), static_cast<ssize_t>(content.size()));
    EXPECT_EQ(read_back.substr(0, content.size()), content);
}

TEST(WriteAll, names_what_failed_before_the_system_message)
{
    auto const written = write_all(-1, "text", "cannot write notes.txt");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, "cannot write notes.txt: Bad file descriptor (os error 9)");
}
