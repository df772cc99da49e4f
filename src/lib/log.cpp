/*
 * Formats each record as one UTC-stamped line and writes it, under one mutex, to standard output
 * and, once log_to_file has opened a file, to that file as well. The file side keeps a running
 * byte count. Before a write would carry the count past log_file_limit, it renames the file to its
 * ".1" neighbour and starts an empty one.
 */
#include "lib/log.h"
#include "base/files.h"
#include "base/unique_fd.h"
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>

namespace fenk {

namespace {

struct LogSink {
    std::mutex mutex;
    std::filesystem::path file;
    UniqueFd file_fd; // Close-on-exec: no child of ours holds the log open.
    // Bytes in the open file as counted here: read from disk when opened, added to per record,
    // reset to zero on rotation.
    std::uintmax_t size = 0;
};

LogSink& sink()
{
    static LogSink instance;
    return instance;
}

char const* level_name(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return "TRACE";
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warn:
        return "WARN";
    case LogLevel::Error:
        return "ERROR";
    }
    // Reached only for a value outside the enumerators.
    return "INFO";
}

UniqueFd open_log(std::filesystem::path const& file, int mode)
{
    return UniqueFd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0644));
}

// Keeps the file under the limit: the full file becomes "<name>.1" and a new one starts.
void rotate_if_needed(LogSink& s, std::size_t incoming)
{
    // Example: a size of 39990 and a 20-byte line make 40010, which is over 40000, so the file
    // rotates; a line that lands exactly on the limit does not.
    if (s.size + incoming <= log_file_limit)
        return;
    s.file_fd.reset();
    std::error_code ignored;
    // Replaces any earlier ".1". A failed rename is ignored, and the truncating open below still
    // empties the file.
    std::filesystem::rename(s.file, std::filesystem::path(s.file).concat(".1"), ignored);
    s.file_fd = open_log(s.file, O_APPEND | O_TRUNC);
    s.size = 0;
}

}

std::string format_log_line(long long unix_seconds, LogLevel level, std::string_view target, std::string_view message)
{
    std::time_t const t = static_cast<std::time_t>(unix_seconds);
    std::tm utc {};
    gmtime_r(&t, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", utc.tm_year + 1900, utc.tm_mon + 1,
        utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string line = stamp;
    line += '[';
    line += target;
    line += "][";
    line += level_name(level);
    line += "] ";
    line += message;
    return line;
}

void log_to_file(std::filesystem::path const& file)
{
    auto& s = sink();
    std::lock_guard lock(s.mutex);
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    s.file = file;
    s.file_fd = open_log(file, O_APPEND);
    s.size = std::filesystem::file_size(file, ignored);
    if (ignored)
        s.size = 0;
}

void log_record(LogLevel level, std::string_view target, std::string_view message)
{
    if (level < LogLevel::Info)
        return;
    auto const now
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    std::string line = format_log_line(now.count(), level, target, message);
    line += '\n';
    auto& s = sink();
    std::lock_guard lock(s.mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (s.file_fd) {
        // A record longer than the whole limit is cut, so the file never grows past it.
        if (line.size() > log_file_limit) {
            // A 50000-byte line becomes 39999 bytes plus the newline, exactly the limit, so
            // rotation first empties any non-empty file.
            line.resize(log_file_limit - 1);
            line += '\n';
        }
        rotate_if_needed(s, line.size());
        (void)write_all(s.file_fd.get(), line, "cannot write the log"); // Nowhere left to report it.
        s.size += line.size();
    }
}

}
