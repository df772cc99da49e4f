#include "log/log.h"
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace fenk::engine;

TEST(Log, lines_written_at_once_by_many_threads_come_out_whole)
{
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    int const kept_stdout = ::dup(STDOUT_FILENO);
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[1]);
    std::string out;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t count; (count = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<std::size_t>(count));
    });
    // Short lines, and lines longer than the pipe takes in one piece.
    std::string const long_text(20000, 'L');
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            for (int n = 0; n < 300; ++n)
                log_line(n % 100 == 0 ? long_text : "[http] GET /health 200 0 ms from " + std::to_string(t));
        });
    for (auto& writer : writers)
        writer.join();
    ::dup2(kept_stdout, STDOUT_FILENO); // The reader sees the end of the pipe.
    ::close(kept_stdout);
    reader.join();
    ::close(pipe_ends[0]);

    std::map<std::string, int> lines;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        ++lines[out.substr(at, end - at)];
    EXPECT_EQ(lines[long_text], 8 * 3);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(lines["[http] GET /health 200 0 ms from " + std::to_string(t)], 297) << "thread " << t;
    EXPECT_EQ(lines.size(), 9u);
}
