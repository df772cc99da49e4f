#include "log/log.h"
#include "base/engine_contract.h"
#include "base/text.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unistd.h>

namespace fenk::engine {

// Shared by the writers of short lines, which need no turn: a line of at most PIPE_BUF bytes goes into the pipe in one
// piece. Request threads logging at once would otherwise each wait for the others' system calls.
static std::shared_mutex output_mutex;

static void write_out(std::string_view bytes)
{
    while (!bytes.empty()) {
        auto const written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // No one reads the log any more: the engine goes on without it.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void log_line(std::string_view text)
{
    std::string line
        = is_valid_utf8(text) ? std::string(text) : std::string("[engine] (a log line that was not UTF-8)");
    for (auto& c : line) {
        if (c == '\n' || c == '\r')
            c = ' '; // One record, one line.
    }
    line += '\n';
    if (line.size() <= PIPE_BUF) {
        std::shared_lock lock(output_mutex);
        write_out(line);
    } else {
        std::unique_lock lock(output_mutex);
        write_out(line);
    }
}

void print_handshake(int port)
{
    std::lock_guard lock(output_mutex);
    std::fprintf(stdout, "%s{\"port\":%d}\n", std::string(engine_contract::handshake_prefix).c_str(), port);
    std::fflush(stdout);
}

}
