#include "log/log.h"
#include "base/engine_contract.h"
#include "base/text.h"
#include <cstdio>
#include <mutex>
#include <string>

namespace fenk::engine {

static std::mutex output_mutex;

void log_line(std::string_view text)
{
    std::string line
        = is_valid_utf8(text) ? std::string(text) : std::string("[engine] (a log line that was not UTF-8)");
    for (auto& c : line) {
        if (c == '\n' || c == '\r')
            c = ' '; // One record, one line.
    }
    line += '\n';
    std::lock_guard lock(output_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void print_handshake(int port)
{
    std::lock_guard lock(output_mutex);
    std::fprintf(stdout, "%s{\"port\":%d}\n", std::string(engine_contract::handshake_prefix).c_str(), port);
    std::fflush(stdout);
}

}
