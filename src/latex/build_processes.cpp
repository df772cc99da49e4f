#include "latex/build_processes.h"
#include "latex/latex_outputs.h"
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fenk {

namespace {

// Slots a signal handler may read: only atomics of a plain type.
constexpr std::size_t max_running = 64;
std::array<std::atomic<pid_t>, max_running> running_groups {};
std::atomic<bool> ending { false };

std::filesystem::path marker_path(std::filesystem::path const& build_dir)
{
    return build_dir.parent_path() / (build_dir.filename().string() + ".running");
}

struct ProcessStat {
    pid_t group;
    unsigned long long start_ticks; // since boot
};

// From /proc/<pid>/stat; the command name may hold blanks and parentheses, so fields count from its last ")".
std::optional<ProcessStat> process_stat(pid_t pid)
{
    auto const text = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
    if (!text)
        return std::nullopt;
    auto const name_end = text->rfind(')');
    if (name_end == std::string::npos)
        return std::nullopt;
    // After the name: state (3), ppid (4), pgrp (5), … starttime (22).
    std::vector<std::string_view> fields;
    std::string_view rest = std::string_view(*text).substr(name_end + 1);
    while (!rest.empty() && fields.size() < 20) {
        auto const start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        auto const end = rest.find(' ');
        fields.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (fields.size() < 20)
        return std::nullopt;
    ProcessStat stat {};
    auto const number = [](std::string_view field, auto& value) {
        return std::from_chars(field.data(), field.data() + field.size(), value).ec == std::errc();
    };
    if (!number(fields[2], stat.group) || !number(fields[19], stat.start_ticks))
        return std::nullopt;
    return stat;
}

void kill_group(pid_t group)
{
    if (group > 0)
        ::kill(-group, SIGKILL);
}

bool group_gone(pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; }

void wait_until_gone(pid_t group, std::chrono::milliseconds bound)
{
    auto const deadline = std::chrono::steady_clock::now() + bound;
    while (!group_gone(group) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

constexpr int fatal_signals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGHUP, SIGQUIT };
struct sigaction previous_actions[std::size(fatal_signals)];

void on_fatal_signal(int signal, siginfo_t* info, void* context)
{
    for (auto& slot : running_groups)
        if (pid_t const group = slot.load())
            ::kill(-group, SIGKILL);
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i) {
        if (fatal_signals[i] != signal)
            continue;
        auto const& previous = previous_actions[i];
        if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
        if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signal);
            return;
        }
        // The default action: the signal, blocked while this handler runs, comes again once it returns.
        ::sigaction(signal, &previous, nullptr);
        ::raise(signal);
        return;
    }
}

}

RunningBuild::RunningBuild(pid_t group, std::optional<std::filesystem::path> build_dir)
    : m_slot(-1)
{
    for (std::size_t i = 0; i < max_running; ++i) {
        pid_t empty = 0;
        if (running_groups[i].compare_exchange_strong(empty, group)) {
            m_slot = int(i);
            break;
        }
    }
    // The app is on its way out: this build must not outlive it either.
    if (ending.load()) {
        kill_group(group);
        return;
    }
    if (!build_dir)
        return;
    auto const stat = process_stat(group);
    if (!stat)
        return;
    m_marker = marker_path(*build_dir);
    replace_build_file(*m_marker, std::to_string(group) + " " + std::to_string(stat->start_ticks) + "\n");
}

RunningBuild::~RunningBuild()
{
    if (m_slot >= 0)
        running_groups[m_slot].store(0);
    if (m_marker) {
        std::error_code ignored;
        std::filesystem::remove(*m_marker, ignored);
    }
}

void end_running_builds()
{
    ending.store(true);
    std::vector<pid_t> ended;
    for (auto& slot : running_groups)
        if (pid_t const group = slot.load()) {
            kill_group(group);
            ended.push_back(group);
        }
    for (auto const group : ended)
        wait_until_gone(group, std::chrono::seconds(2));
}

void end_running_builds_on_fatal_signals()
{
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i) {
        struct sigaction action { };
        action.sa_sigaction = on_fatal_signal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(fatal_signals[i], &action, &previous_actions[i]);
    }
}

void end_build_left_running(std::filesystem::path const& build_dir)
{
    auto const marker = marker_path(build_dir);
    auto const text = read_whole_file(marker);
    if (!text)
        return;
    pid_t group = 0;
    unsigned long long start_ticks = 0;
    auto const blank = text->find(' ');
    bool const read = blank != std::string::npos
        && std::from_chars(text->data(), text->data() + blank, group).ec == std::errc()
        && std::from_chars(text->data() + blank + 1, text->data() + text->size(), start_ticks).ec == std::errc();
    // The leader still runs, and is the one named: not a later process that took its number.
    auto const owned = [&] {
        if (auto const leader = process_stat(group))
            return leader->start_ticks == start_ticks && leader->group == group;
        // The leader is gone; while a member of its group lives, no other process can take the group's number.
        return !group_gone(group);
    };
    if (read && group > 1 && owned()) {
        kill_group(group);
        wait_until_gone(group, std::chrono::seconds(5));
    }
    std::error_code ignored;
    std::filesystem::remove(marker, ignored);
}

}
