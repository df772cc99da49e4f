#include "base/child_process.h"
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    auto listed = run_and_capture(
        { .program = "/bin/ls", .arguments = { "/proc/self/fd" } }, std::chrono::steady_clock::now() + 60s);
    ASSERT_TRUE(listed) << listed.error().text;
    ASSERT_TRUE(listed->outcome.status.success()) << listed->stderr_text;
    EXPECT_EQ(numbers(listed->stdout_text), (std::vector<int> { 0, 1, 2, 3 }));
}

TEST(ChildProcess, its_pipes_arrive_as_standard_streams)
{
    auto echoed = run_and_capture({ .program = "/bin/sh", .arguments = { "-c", "echo out; echo err >&2" } },
        std::chrono::steady_clock::now() + 60s);
    ASSERT_TRUE(echoed) << echoed.error().text;
    EXPECT_EQ(echoed->stdout_text, "out\n");
    EXPECT_EQ(echoed->stderr_text, "err\n");
}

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

TEST(ChildProcess, reads_its_standard_input_from_a_pipe_on_both_spawn_paths)
{
    for (auto on_exit : { OnParentExit::Continue, OnParentExit::Kill }) {
        auto child
            = ChildProcess::spawn({ .program = "/bin/cat", .stdin_mode = StdinMode::Pipe, .on_parent_exit = on_exit });
        ASSERT_TRUE(child) << child.error().text;
        std::string_view const text = "a line\n";
        ASSERT_EQ(::write(child->stdin_pipe().get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
        child->stdin_pipe().reset();
        std::string out;
        char buffer[64];
        for (ssize_t n; (n = ::read(child->stdout_pipe().get(), buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<std::size_t>(n));
        EXPECT_EQ(out, text);
        EXPECT_TRUE(child->wait().success());
    }
}

TEST(ChildProcess, leads_a_group_and_when_asked_a_session_of_its_own_on_both_spawn_paths)
{
    for (auto on_exit : { OnParentExit::Continue, OnParentExit::Kill }) {
        for (bool own_session : { false, true }) {
            // The shell prints its group, its session and its own id.
            auto listed = run_and_capture({ .program = "/bin/sh",
                                              .arguments = { "-c", "cut -d' ' -f5,6 /proc/$$/stat; echo $$" },
                                              .on_parent_exit = on_exit,
                                              .own_session = own_session },
                std::chrono::steady_clock::now() + 60s);
            ASSERT_TRUE(listed) << listed.error().text;
            auto const ids = numbers(listed->stdout_text);
            ASSERT_EQ(ids.size(), 3u) << listed->stdout_text;
            EXPECT_EQ(ids[0], ids[2]);
            EXPECT_EQ(ids[1] == ids[2], own_session);
            if (!own_session) {
                EXPECT_EQ(ids[1], ::getsid(0));
            }
        }
    }
}

TEST(ChildProcess, reports_a_program_that_cannot_start_on_the_fork_path)
{
    int code = 0;
    auto child
        = ChildProcess::spawn({ .program = "/nonexistent/program", .on_parent_exit = OnParentExit::Kill }, &code);
    ASSERT_FALSE(child);
    EXPECT_EQ(code, ENOENT);
}

TEST(ChildProcess, ends_with_the_thread_that_started_it_when_asked)
{
    pid_t pid = -1;
    std::thread([&] {
        auto child = ChildProcess::spawn(
            { .program = "/bin/sleep", .arguments = { "30" }, .on_parent_exit = OnParentExit::Kill });
        ASSERT_TRUE(child) << child.error().text;
        pid = child->pid();
        // Forget the child without killing it, as a crashed parent would.
        new ChildProcess(std::move(*child));
    }).join();
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}
