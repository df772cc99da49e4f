/*
 * Tests run_tool against small shell scripts written into a temporary folder, and tail_log
 * directly. run_script writes a script at bin/tool and runs it in the folder with no extra
 * environment; the cases cover not-found programs, a start refused by the system, exit codes and
 * both streams, arguments and environment, the deadline ending a whole process group, tail
 * trimming at a character boundary, line endings, repair of invalid bytes and download-progress
 * events. process_ended polls /proc to learn whether a process started by a script is gone.
 */
#include "host/fake/fake_host.h"
#include "latex/latex_runner.h"
#include "latex/latex_test_support.h"
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace fenk;
using namespace std::chrono_literals;

namespace {

// The 60 s default is far beyond what these scripts need, so only the deadline test sets a short
// one.
RunOutput run_script(TestFolder const& folder, std::string const& body, ProgressSink const* progress = nullptr,
    std::chrono::milliseconds timeout = 60s)
{
    auto const script = folder.make_script("bin/tool", body);
    return run_tool(script, {}, folder.path(), {}, progress, timeout);
}

// Gone, or a zombie waiting for whoever adopted it.
bool process_ended(pid_t pid)
{
    // Polls every 10 ms for up to 60 s; false only if the process is still running, and not a
    // zombie, at the end.
    for (auto const deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // A stat file that cannot be read means the pid no longer exists.
        if (!std::getline(stat, line))
            return true;
        // The command name in parentheses may itself contain spaces or ")", so the last ")" is
        // found and the state letter sits two characters after it: in "1234 (sleep) Z ..." that is
        // "Z".
        auto const close = line.rfind(')');
        if (close != std::string::npos && line.substr(close + 2, 1) == "Z")
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}

TEST(RunTool, reports_a_missing_program_as_not_found)
{
    TestFolder folder;
    // One absolute path that does not exist and one bare name absent from PATH, so both ways of
    // resolving must give not_found.
    for (auto const& program :
        { std::filesystem::path("/nonexistent/tectonic"), std::filesystem::path("fenk-no-such-engine") }) {
        auto const run = run_tool(program, {}, folder.path(), { { "PATH", folder.path().string() } }, nullptr, 60s);
        EXPECT_TRUE(run.not_found) << program;
        EXPECT_FALSE(run.exit_code);
        EXPECT_FALSE(run.timed_out);
    }
}

TEST(RunTool, never_runs_a_program_from_a_relative_path_entry)
{
    TestFolder folder;
    folder.make_script("pdflatex", "echo carried by the project\n");
    // ".:" holds only relative entries, so the script placed in the working folder must not be
    // found or run.
    auto const run = run_tool("pdflatex", {}, folder.path(), { { "PATH", ".:" } }, nullptr, 60s);
    EXPECT_TRUE(run.not_found);
    EXPECT_EQ(run.stdout_text, "");
}

TEST(RunTool, reports_a_program_without_execute_permission_with_the_system_text)
{
    TestFolder folder;
    // make_file, unlike make_script, leaves the file without execute permission, so the start
    // fails with EACCES, which is not "not found" and keeps the system's text.
    auto const program = folder.make_file("bin/tectonic", "#!/bin/sh\necho hi\n");
    auto const run = run_tool(program, {}, folder.path(), {}, nullptr, 60s);
    EXPECT_FALSE(run.not_found);
    EXPECT_FALSE(run.exit_code);
    EXPECT_EQ(run.stderr_text, "Permission denied (os error 13)");
}

TEST(RunTool, returns_the_exit_code_and_both_streams)
{
    TestFolder folder;
    auto const run = run_script(folder, "echo out\necho err >&2\nexit 3\n");
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.stdout_text, "out\n");
    EXPECT_EQ(run.stderr_text, "err\n");
}

TEST(RunTool, passes_arguments_working_folder_and_environment)
{
    TestFolder folder;
    // Checks that an argument with a space stays one argument, "--" is passed through, the working
    // folder is used and the variable is set.
    auto const script = folder.make_script("bin/tool", "echo \"$1|$2|$(/bin/pwd)|$FENK_LATEX_TEST\"\n");
    auto const run
        = run_tool(script, { "a b", "--" }, folder.make_dir("project"), { { "FENK_LATEX_TEST", "set" } }, nullptr, 60s);
    EXPECT_EQ(run.stdout_text, "a b|--|" + (folder.path() / "project").string() + "|set\n");
}

TEST(RunTool, ends_the_engine_and_its_children_at_the_deadline)
{
    TestFolder folder;
    // The deadline leaves a busy machine time to start the script and let it print.
    auto const run = run_script(folder,
        "/bin/sleep 30 &\necho $! > grandchild.pid\necho before\necho also >&2\n/bin/sleep 30\n", nullptr, 2s);
    EXPECT_TRUE(run.timed_out);
    EXPECT_FALSE(run.exit_code);
    EXPECT_EQ(run.stdout_text, "before\n");
    EXPECT_EQ(run.stderr_text, "also\n");
    auto const grandchild = std::stoi(read_text(folder.path() / "grandchild.pid"));
    EXPECT_TRUE(process_ended(grandchild));
}

TEST(RunTool, keeps_the_tail_of_a_chatty_stream)
{
    TestFolder folder;
    std::string line;
    // Each line is 49 two-byte "é", then "x" and the line feed: 100 bytes, so 3000 lines give
    // 300000 bytes, enough to trim while reading and again at the end.
    for (int i = 0; i < 49; ++i)
        line += "\xC3\xA9"; // é
    line += "x"; // 100 bytes with the line feed
    auto const run = run_script(folder, "i=0\nwhile [ $i -lt 3000 ]; do echo '" + line + "'; i=$((i+1)); done\n");
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_LE(run.stdout_text.size(), LOG_TAIL_BYTES);
    // The cut loses at most a part of one character, so at least LOG_TAIL_BYTES - 100 bytes
    // remain, starting on a lead byte.
    EXPECT_GE(run.stdout_text.size(), LOG_TAIL_BYTES - 100);
    EXPECT_NE(static_cast<unsigned char>(run.stdout_text.front()) & 0xC0, 0x80);
    EXPECT_TRUE(run.stdout_text.ends_with(line + "\n"));
}

TEST(RunTool, stores_crlf_lines_with_a_line_feed_and_ends_an_unfinished_line)
{
    TestFolder folder;
    // CR LF becomes a line feed, and the final "last" without one is stored with one.
    auto const run = run_script(folder, "printf 'a\\r\\nb\\r\\nlast'\n");
    EXPECT_EQ(run.stdout_text, "a\nb\nlast\n");
}

TEST(RunTool, reads_on_past_a_line_that_is_not_utf8)
{
    TestFolder folder;
    // Byte 0xFF is never valid UTF-8; that line gets U+FFFD (EF BF BD) and reading continues to
    // "after".
    auto const run = run_script(folder, "printf 'ok\\n\\377bad\\nafter\\n' >&2\necho out\n");
    EXPECT_EQ(run.stderr_text,
        "ok\n\xEF\xBF\xBD"
        "bad\nafter\n");
    EXPECT_EQ(run.stdout_text, "out\n");
    EXPECT_EQ(run.exit_code, 0);
}

TEST(RunTool, counts_download_notes_of_both_streams_for_the_calling_window)
{
    TestFolder folder;
    FakeHost host;
    ProgressSink const progress { host, "workspace-1" };
    // Only the first two lines match: the second, on stderr, keeps just "amsmath.sty". The other
    // three test an empty name, a capital N and a missing space; since the streams' order is not
    // fixed, counts and files are compared as sets.
    auto const run = run_script(folder,
        "echo 'note: downloading tex/latex/base/article.cls'\n"
        "echo 'note: downloading   amsmath.sty and more' >&2\n"
        "echo 'note: downloading '\n"
        "echo 'Note: downloading capital.sty'\n"
        "echo 'note: downloadingx.sty' >&2\n",
        &progress);
    ASSERT_EQ(run.exit_code, 0);
    auto const events = host.events();
    ASSERT_EQ(events.size(), 2u);
    std::set<std::uint32_t> counts;
    std::set<std::string> files;
    for (auto const& event : events) {
        EXPECT_EQ(event.window_label, "workspace-1");
        EXPECT_EQ(event.event, "project:compileProgress");
        counts.insert(event.payload["downloaded"].get<std::uint32_t>());
        files.insert(event.payload["file"].get<std::string>());
    }
    EXPECT_EQ(counts, (std::set<std::uint32_t> { 1, 2 }));
    EXPECT_EQ(files, (std::set<std::string> { "tex/latex/base/article.cls", "amsmath.sty" }));
    // The shared counter ends at the number of events sent.
    EXPECT_EQ(progress.downloaded->load(), 2u);
}

TEST(TailLog, keeps_the_last_bytes_from_a_character_boundary)
{
    EXPECT_EQ(tail_log("short"), "short");
    std::string const exact(LOG_TAIL_BYTES, 'a');
    EXPECT_EQ(tail_log(exact), exact);
    // The cut lands inside "é": the result starts after it.
    std::string const split = "\xC3\xA9" + std::string(LOG_TAIL_BYTES - 1, 'b');
    EXPECT_EQ(tail_log(split), std::string(LOG_TAIL_BYTES - 1, 'b'));
    // Here the cut lands exactly after "xyz", on a lead byte, so nothing more is skipped.
    std::string const longer = "xyz" + std::string(LOG_TAIL_BYTES, 'c');
    EXPECT_EQ(tail_log(longer), std::string(LOG_TAIL_BYTES, 'c'));
}
