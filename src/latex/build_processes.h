#pragma once
// The TeX processes a build starts run in a session of their own, so nothing of the app's ends them: latexmk and
// the pass it started would run on after the app and write into its build folder. Each running build's process
// group is kept here, so the app's exit path ends them all (a parent-death signal would reach only the first
// child), and a file beside the build folder names it while it runs, so the next compile of that folder ends a
// build left running by an app that was killed before it could.
#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace fenk {

// While it lives, `group` (a process group leader the build started) is ended by `end_running_builds`; with a
// `build_dir`, the file beside that folder names it.
class RunningBuild {
public:
    RunningBuild(pid_t group, std::optional<std::filesystem::path> build_dir);
    RunningBuild(RunningBuild const&) = delete;
    RunningBuild& operator=(RunningBuild const&) = delete;
    ~RunningBuild();

private:
    int m_slot;
    std::optional<std::filesystem::path> m_marker;
};

// Kills every running build's process group and waits, 2 s at most, until they are gone; a build that starts
// afterwards is killed at once. For the app's exit path.
void end_running_builds();

// Ends the running builds from the handler of a signal that kills the app (a crash), then lets the signal take
// its course. Installed once, before anything else handles those signals.
void end_running_builds_on_fatal_signals();

// Ends the build an earlier app left running in `build_dir`, when the file beside it names a process group that
// still runs, and waits until it is gone; then removes that file. For a compile's start, under its folder's lock.
void end_build_left_running(std::filesystem::path const& build_dir);

}
