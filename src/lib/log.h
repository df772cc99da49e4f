#pragma once
// Records go to standard output and to the log file as
// "[2026-03-04][05:06:07][fenk_desktop_lib::supervisor][INFO] message", UTC, info and above only.
#include <filesystem>
#include <string_view>

namespace fenk {

enum class LogLevel { Trace, Debug, Info, Warn, Error };

constexpr std::uintmax_t log_file_limit = 40000;

// Starts writing to `file` as well (its folder is created). Before this, records go to standard output only.
void log_to_file(std::filesystem::path const& file);
void log_record(LogLevel, std::string_view target, std::string_view message);

// The line as written, without the newline; `unix_seconds` is the record's time.
std::string format_log_line(long long unix_seconds, LogLevel, std::string_view target, std::string_view message);

inline void log_info(std::string_view target, std::string_view message) { log_record(LogLevel::Info, target, message); }
inline void log_warn(std::string_view target, std::string_view message) { log_record(LogLevel::Warn, target, message); }
inline void log_error(std::string_view target, std::string_view message)
{
    log_record(LogLevel::Error, target, message);
}
inline void log_debug(std::string_view target, std::string_view message)
{
    log_record(LogLevel::Debug, target, message);
}

}
