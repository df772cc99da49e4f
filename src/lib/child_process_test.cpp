/*
 * Tests that spawned children see only descriptors 0 to 2, that piped stdout and stderr stay
 * apart, and how LineSplitter cuts lines at a limit. The first test deliberately leaks descriptors
 * in the parent, then checks that the child's own listing of /proc/self/fd shows none of them.
 */
#include "lib/child_process.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>

using namespace fenk;
using namespace std::chrono_literals;

namespace {

// Reads whitespace-separated integers and stops at the first token that is not one, so ls's
// one-per-line listing becomes a list.
std::vector<int> numbers(std::string const& text)
{
    std::vector<int> out;
    std::istringstream lines(text);
    for (int number; lines >> number;)
        out.push_back(number);
    return out;
}

}

TEST(ChildProcess, inherits_only_its_standard_streams)
{
    // Descriptors a library might open without close-on-exec, at high numbers and just above standard error.
    UniqueFd plain(::open("/dev/null", O_RDONLY));
    ASSERT_TRUE(plain);
    // Moves a copy to descriptor 100 so a leak at a high number would show up. The pipe below
    // takes the numbers just above standard error.
    ASSERT_EQ(::dup2(plain.get(), 100), 100);
    UniqueFd high(100);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd pipe_read(fds[0]), pipe_write(fds[1]);

    // `ls` lists its own handle of the folder as well: the lowest free number, 3 when nothing leaked.
    auto listed = run_and_capture(
        { .program = "/bin/ls", .arguments = { "/proc/self/fd" } }, std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(listed) << listed.error().text;
    ASSERT_TRUE(listed->outcome.status.success()) << listed->stderr_text;
    EXPECT_EQ(numbers(listed->stdout_text), (std::vector<int> { 0, 1, 2, 3 }));
}

TEST(ChildProcess, its_pipes_arrive_as_standard_streams)
{
    auto echoed = run_and_capture({ .program = "/bin/sh", .arguments = { "-c", "echo out; echo err >&2" } },
        std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(echoed) << echoed.error().text;
    EXPECT_EQ(echoed->stdout_text, "out\n");
    EXPECT_EQ(echoed->stderr_text, "err\n");
}

// Each case feeds its chunks in order and then calls finish. With a limit of 4, "abcdefgh\nxy\n"
// is expected to give "abcd" and "xy": the cut line's tail is dropped up to its newline. In the
// fifth case, "e" belongs to the over-long line, and the last newline yields an empty line.
TEST(LineSplitter, cuts_a_line_longer_than_its_limit_and_skips_the_rest_of_it)
{
    struct Case {
        std::vector<std::string_view> chunks;
        std::vector<std::string> lines;
    };
    Case const cases[] = {
        { { "abc\r\nde", "f\n", "gh" }, { "abc", "def", "gh" } }, { { "abcd\n" }, { "abcd" } }, // exactly the limit
        { { "abcdefgh\nxy\n" }, { "abcd", "xy" } }, { { "ab", "cd", "ef", "gh", "\nxy" }, { "abcd", "xy" } },
        { { "abcd", "", "e", "\n", "\n" }, { "abcd", "" } }, { { "abcdef" }, { "abcd" } }, // never finished
    };
    for (auto const& c : cases) {
        LineSplitter splitter(4);
        std::vector<std::string> lines;
        auto take = [&](std::string_view line) { lines.emplace_back(line); };
        for (auto chunk : c.chunks)
            splitter.feed(chunk, take);
        splitter.finish(take);
        EXPECT_EQ(lines, c.lines) << c.chunks.front();
    }
}
