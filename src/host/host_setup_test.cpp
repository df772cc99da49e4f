/*
 * Tests the host's setup pieces against temporary folders and made-up environments: menu
 * accelerators in GTK notation, XDG-based data and runtime folders with their privacy checks, the
 * single-instance lock-and-socket handshake, the log file's format and size limit, and the bounded
 * wait for the engine at exit. The environment comes from a map rather than the process, so each
 * case sees exactly the variables it names.
 */
#include "app/app.h"
#include "host/accelerator.h"
#include "host/app_paths.h"
#include "host/single_instance.h"
#include "lib/log.h"
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace fenk;

namespace {

// A fresh, uniquely named folder under the system temp folder, deleted with all its contents when
// the test ends, so tests using fixed file names inside it do not collide.
struct TempFolder {
    std::filesystem::path path;
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fenk-host-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

// Looks names up only in the given map; a name not in it reads as unset (nullopt), while a name
// mapped to an empty string reads as set but empty.
EnvironmentLookup environment(std::map<std::string, std::string> values)
{
    return [values = std::move(values)](char const* name) -> std::optional<std::string> {
        auto const it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    };
}

std::string read_text(std::filesystem::path const& path)
{
    std::ifstream in(path);
    return { std::istreambuf_iterator<char>(in), {} };
}

}

TEST(GtkAccelerator, turns_menu_texts_into_gtk_notation)
{
    // Modifiers become bracketed GTK names and come first, letters are lowercased, punctuation
    // becomes key names such as comma or plus, and a repeated Ctrl appears once; empty text, an
    // unknown modifier, a missing key, an unknown key name or F25 give nullopt.
    std::pair<char const*, std::optional<std::string>> const cases[] = {
        { "CmdOrCtrl+N", "<Control>n" },
        { "CmdOrCtrl+Alt+B", "<Control><Alt>b" },
        { "Ctrl+,", "<Control>comma" },
        { "CmdOrCtrl+=", "<Control>equal" },
        { "CmdOrCtrl+-", "<Control>minus" },
        { "CmdOrCtrl+/", "<Control>slash" },
        { "CmdOrCtrl+1", "<Control>1" },
        { "CmdOrCtrl++", "<Control>plus" },
        { "Shift+F11", "<Shift>F11" },
        { "ctrl+shift+k", "<Control><Shift>k" },
        { "CmdOrCtrl+Ctrl+K", "<Control>k" },
        { "", std::nullopt },
        { "Hyper+K", std::nullopt },
        { "CmdOrCtrl+", std::nullopt },
        { "CmdOrCtrl+Nope", std::nullopt },
        { "F25", std::nullopt },
    };
    for (auto const& [text, expected] : cases)
        EXPECT_EQ(gtk_accelerator(text), expected) << text;
}

TEST(AppPaths, follow_the_xdg_folders_joined_with_the_identifier)
{
    auto const xdg
        = resolve_app_paths("com.fenk.desktop", environment({ { "HOME", "/home/ada" }, { "XDG_DATA_HOME", "/data" } }));
    ASSERT_TRUE(xdg);
    EXPECT_EQ(xdg->data_dir, "/data/com.fenk.desktop");
    EXPECT_EQ(xdg->log_dir, "/data/com.fenk.desktop/logs");
    EXPECT_EQ(xdg->home_dir, "/home/ada");
    // A relative XDG value is ignored, as the XDG rules say.
    auto const fallback
        = resolve_app_paths("com.fenk.desktop", environment({ { "HOME", "/home/ada" }, { "XDG_DATA_HOME", "rel" } }));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->data_dir, "/home/ada/.local/share/com.fenk.desktop");
}

TEST(AppPaths, without_home_keep_the_data_in_a_private_temporary_folder)
{
    // An empty HOME counts as having no home.
    auto const homeless = resolve_app_paths("fenk-data-test", environment({ { "HOME", "" } }));
    ASSERT_TRUE(homeless) << homeless.error().text;
    EXPECT_TRUE(homeless->home_dir.empty());
    // The expected folder joins the identifier, "-data-" and the user id, under the system temp
    // folder.
    auto const folder = std::filesystem::temp_directory_path() / ("fenk-data-test-data-" + std::to_string(::getuid()));
    EXPECT_EQ(homeless->data_dir, folder);
    struct stat info { };
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::chmod(folder.c_str(), 0777); // as if someone else had made it first and left it open
    auto const opened = resolve_app_paths("fenk-data-test", environment({}));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text, "data folder " + folder.string() + " is not private to this user");
    std::filesystem::remove_all(folder);
}

TEST(RuntimeFolder, uses_xdg_runtime_dir_or_a_private_folder_that_is_ours)
{
    // An XDG_RUNTIME_DIR value is used as it is, without the identifier joined on.
    EXPECT_EQ(runtime_folder("id", environment({ { "XDG_RUNTIME_DIR", "/run/user/7" } })).value(), "/run/user/7");
    auto const own = runtime_folder("fenk-runtime-test", environment({}));
    ASSERT_TRUE(own) << own.error().text;
    struct stat info { };
    ASSERT_EQ(::stat(own->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Someone could have opened it up to catch the socket: refuse rather than listen there.
    ::chmod(own->c_str(), 0755);
    auto const opened = runtime_folder("fenk-runtime-test", environment({}));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text, "runtime folder " + own->string() + " is not private to this user");
    std::filesystem::remove_all(*own);
}

TEST(SingleInstance, a_second_launch_knocks_and_the_first_hears_it)
{
    TempFolder folder;
    auto first = SingleInstance::acquire(folder.path, "com.fenk.test");
    ASSERT_TRUE(first) << first.error().text;
    ASSERT_TRUE(first->has_value());
    // The bound on the knock loop; the first instance already listens, so the knock should be
    // answered well before it.
    auto second = SingleInstance::acquire(folder.path, "com.fenk.test", std::chrono::milliseconds(500));
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_FALSE(second->has_value());
    // The second launch's knock still waits in the listening socket, so the first accept finds it;
    // the next finds none and returns at once because the socket does not block.
    EXPECT_TRUE(first->value().accept_knock());
    EXPECT_FALSE(first->value().accept_knock()); // One launch, one knock.

    // Once the first instance is gone, the next launch is the first again, despite the socket file left behind.
    first->reset();
    // With the first instance destroyed its lock is free; the new owner unlinks the old socket
    // file before binding.
    auto third = SingleInstance::acquire(folder.path, "com.fenk.test");
    ASSERT_TRUE(third) << third.error().text;
    EXPECT_TRUE(third->has_value());
}

TEST(Logging, writes_info_and_above_to_the_log_folder_in_the_line_format)
{
    TempFolder folder;
    AppPaths paths;
    paths.log_dir = folder.path / "logs";
    start_logging(paths);
    // Debug is below what start_logging writes, so only the info and error records appear.
    log_debug("fenk_desktop_lib::test", "[test] not written");
    log_info("fenk_desktop_lib::test", "[test] written");
    log_error("fenk_desktop_lib::supervisor", "[engine] failed");
    auto const text = read_text(paths.log_dir / "fenk.log");
    EXPECT_EQ(text.find("not written"), std::string::npos);
    EXPECT_NE(text.find("][fenk_desktop_lib::test][INFO] [test] written\n"), std::string::npos) << text;
    EXPECT_NE(text.find("][fenk_desktop_lib::supervisor][ERROR] [engine] failed\n"), std::string::npos) << text;
    EXPECT_EQ(
        format_log_line(1772600767, LogLevel::Warn, "engine", "line"), "[2026-03-04][05:06:07][engine][WARN] line");
}

TEST(Logging, keeps_the_log_file_within_its_limit)
{
    TempFolder folder;
    AppPaths paths;
    paths.log_dir = folder.path / "logs";
    start_logging(paths);
    std::string const message(200, 'x');
    // 250 records of 200 characters, 50,000 bytes of messages before their prefixes; the file must
    // still end no larger than log_file_limit.
    for (int i = 0; i < 250; ++i)
        log_info("fenk_desktop_lib::test", message);
    EXPECT_LE(std::filesystem::file_size(paths.log_dir / "fenk.log"), log_file_limit);
    log_info("fenk_desktop_lib::test", std::string(log_file_limit + 10, 'y')); // one record longer than the limit
    EXPECT_LE(std::filesystem::file_size(paths.log_dir / "fenk.log"), log_file_limit);
    EXPECT_GT(std::filesystem::file_size(paths.log_dir / "fenk.log"), 0u);
}

TEST(ExitPath, the_wait_for_the_engine_ends_at_the_bound_even_when_asking_blocks)
{
    // A stop request stuck in a full channel to an actor that no longer answers: the caller still goes on.
    auto release = std::make_shared<std::promise<void>>();
    // The asking function below blocks on this future, so await_within can only return in time if
    // it stops waiting for the asker at the 20 ms bound.
    std::shared_future<void> released = release->get_future().share();
    await_within(
        [released] {
            released.wait();
            return released;
        },
        std::chrono::milliseconds(20));
    // Lets the still blocked asker finish, so nothing is left waiting when the test ends.
    release->set_value();

    // An actor that never finishes its stop, and one that has already ended.
    std::promise<void> never;
    // The future this asker returns is never fulfilled; the call must still return once 20 ms
    // pass.
    await_within([future = never.get_future().share()] { return future; }, std::chrono::milliseconds(20));
    bool asked = false;
    std::promise<void> ready;
    ready.set_value();
    // An already ready future ends the wait at once, far within the one hour bound, and the flag
    // shows the asker was called.
    await_within(
        [&asked, future = ready.get_future().share()] {
            asked = true;
            return future;
        },
        std::chrono::hours(1));
    EXPECT_TRUE(asked);
}
