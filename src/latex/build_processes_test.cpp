// A build's TeX processes run in a session of their own: the app's exit path ends them, and a build an app left
// running when it was killed is ended by the next compile of its folder. Each "app" here is a forked copy of this
// test that compiles with a stand-in TeX which starts a process of its own and waits, as latexmk waits for pdflatex.
#include "latex/build_processes.h"
#include "latex/latex_build.h"
#include "latex/latex_test_support.h"
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace fenk;
using namespace std::chrono_literals;

namespace {

struct Builds {
    TestFolder folder;
    std::filesystem::path project = folder.make_dir("project");
    std::filesystem::path started = folder.path() / "started";
    LatexContext context { .data_dir = folder.path() / "data",
        .home = (folder.path() / "home").string(),
        .path = (folder.path() / "bin").string() };

    Builds()
    {
        folder.make_file("project/main.tex", "\\documentclass{article}\n");
        // Notes its process group, then waits on a child as latexmk does on pdflatex.
        folder.make_script("bin/pdflatex",
            "echo $$ > '" + started.string() + ".new'\n/bin/mv '" + started.string() + ".new' '" + started.string()
                + "'\n/bin/sleep 600 &\nwait\n");
    }
    Result<LatexCompileResult> compile() const { return compile_latex(context, project.string(), "main.tex", nullptr); }

    // The stand-in's process group, once it runs and has noted it in `noted`.
    pid_t running_group(std::filesystem::path const& noted) const
    {
        for (auto waited = 0ms; waited < 60s; waited += 20ms) {
            if (auto const text = read_text(noted); !text.empty())
                return std::stoi(text);
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "the build never started";
        return 0;
    }
    pid_t running_group() const { return running_group(started); }
};

bool gone(pid_t group)
{
    for (auto waited = 0ms; waited < 60s; waited += 20ms) {
        if (::kill(-group, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// A copy of this process running `app`, which never returns.
pid_t fork_app(std::function<void()> const& app)
{
    pid_t const pid = ::fork();
    if (pid == 0) {
        app();
        ::_exit(0);
    }
    return pid;
}

}

TEST(BuildProcesses, the_apps_exit_path_ends_a_running_build_and_any_that_starts_after)
{
    Builds b;
    pid_t const app = fork_app([&] {
        std::thread build([&] { (void)b.compile(); });
        build.detach();
        b.running_group();
        end_running_builds();
        // Kept aside for the test, so that a compile started now could be seen to start a TeX of its own.
        std::filesystem::rename(b.started, b.folder.path() / "first");
        // A compile asked for while the app goes away ends as soon as it starts.
        bool const refused = !b.compile();
        ::_exit(refused ? 0 : 1);
    });
    int status = 0;
    ::waitpid(app, &status, 0);
    // Read once the app is done with it: on a busy machine the app could move it before this test looked.
    pid_t const group = b.running_group(b.folder.path() / "first");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(gone(group));
}

TEST(BuildProcesses, the_next_compile_ends_a_build_an_app_killed_outright_left_running)
{
    Builds b;
    pid_t const app = fork_app([&] { (void)b.compile(); });
    pid_t const group = b.running_group();
    // The app notes the build only once TeX has started: killed before, it leaves nothing for the next compile to
    // find, which a busy machine showed.
    auto const marker = latex_build_dir(*b.context.data_dir, b.project.string(), "main.tex").string() + ".running";
    for (auto waited = 0ms; waited < 60s && read_text(marker).empty(); waited += 20ms)
        std::this_thread::sleep_for(20ms);
    ::kill(app, SIGKILL);
    ::waitpid(app, nullptr, 0);
    ASSERT_EQ(::kill(-group, 0), 0) << "the stand-in ended with the app";

    b.folder.make_script("bin/pdflatex",
        "for a; do case \"$a\" in -output-directory=*) out=\"${a#-output-directory=}\";; esac; done\n"
        "echo '%PDF' > \"$out/main.pdf\"\n");
    auto const next = b.compile();
    EXPECT_TRUE(next) << next.error().text;
    EXPECT_TRUE(gone(group));
}

TEST(BuildProcesses, a_process_that_took_the_number_of_a_finished_build_is_left_alone)
{
    Builds b;
    auto const build_dir = latex_build_dir(*b.context.data_dir, b.project.string(), "main.tex");
    std::filesystem::create_directories(build_dir);
    // Another program's process group, under the number the file names, with a start time it never had.
    pid_t const other = fork_app([] {
        ::setsid();
        ::execl("/bin/sleep", "sleep", "600", nullptr);
    });
    b.folder.make_file(
        "data/latex-builds/" + build_dir.filename().string() + ".running", std::to_string(other) + " 1\n");
    end_build_left_running(build_dir);
    EXPECT_FALSE(std::filesystem::exists(build_dir.string() + ".running"));
    EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "the other program was ended";
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}
