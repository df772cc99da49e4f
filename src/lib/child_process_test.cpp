#include "lib/child_process.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>

using namespace fenk;
using namespace std::chrono_literals;

namespace {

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
    ASSERT_EQ(::dup2(plain.get(), 100), 100);
    UniqueFd high(100);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd pipe_read(fds[0]), pipe_write(fds[1]);

    // `ls` lists its own handle of the folder as well: the lowest free number, 3 when nothing leaked.
    auto listed = run_and_capture({ .program = "/bin/ls", .arguments = { "/proc/self/fd" } }, std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(listed) << listed.error().text;
    ASSERT_TRUE(listed->outcome.status.success()) << listed->stderr_text;
    EXPECT_EQ(numbers(listed->stdout_text), (std::vector<int> { 0, 1, 2, 3 }));
}

TEST(ChildProcess, its_pipes_arrive_as_standard_streams)
{
    auto echoed = run_and_capture({ .program = "/bin/sh", .arguments = { "-c", "echo out; echo err >&2" } }, std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(echoed) << echoed.error().text;
    EXPECT_EQ(echoed->stdout_text, "out\n");
    EXPECT_EQ(echoed->stderr_text, "err\n");
}
