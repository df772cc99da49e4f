/*
 * Checks the bridge's admission rules and argument decoding case by case. A small permission table
 * grants one plugin to local pages in "main" and one to remote pages in any window. app_page is a
 * caller whose window, origin and address are all the app's own. Most cases vary one of these
 * fields from app_page to show which field decides the outcome.
 */
#include "host/command_bridge.h"
#include <gtest/gtest.h>

using namespace fenk;
using nlohmann::json;

namespace {

HostPermissionTable permissions()
{
    HostPermissionTable table;
    // Granted only to the app's own page in the window "main".
    table.allowed["plugin:dialog|open"] = { { .context = PageContext::Local, .windows = { "main" } } };
    // Granted to remote pages in any window. A local caller is refused it below, so a grant covers
    // only the context it names.
    table.allowed["plugin:app|version"] = { { .context = PageContext::Remote, .windows = { "*" } } };
    return table;
}

BridgeCaller const app_page { "main", "fenk-app://localhost", "fenk-app://localhost/index.html" };

// Folds a result into one string, the error text or "app"/"plugin", so each case compares a single
// expected value.
std::string outcome(Result<CommandRoute> const& admitted)
{
    if (!admitted)
        return admitted.error().text;
    return admitted.value() == CommandRoute::App ? "app" : "plugin";
}

}

TEST(CommandBridge, a_page_is_local_only_when_origin_and_address_are_the_apps)
{
    struct Case {
        char const* name;
        BridgeCaller caller;
        PageContext expected;
    };
    // The origin must equal the app's origin exactly, so a trailing "/" makes it remote. The page
    // may be the bare origin or an address under it, but a host that merely begins with the same
    // characters is not the app's. Either value missing makes the caller remote.
    Case const cases[] = {
        { "the app's page", app_page, PageContext::Local },
        { "the app's origin as the page", { "main", "fenk-app://localhost", "fenk-app://localhost" },
            PageContext::Local },
        { "no origin header", { "main", std::nullopt, "fenk-app://localhost/index.html" }, PageContext::Remote },
        { "no page address", { "main", "fenk-app://localhost", std::nullopt }, PageContext::Remote },
        { "a web origin", { "main", "https://example.org", "fenk-app://localhost/index.html" }, PageContext::Remote },
        { "a web page", { "main", "fenk-app://localhost", "https://example.org/" }, PageContext::Remote },
        { "an origin with a path", { "main", "fenk-app://localhost/", "fenk-app://localhost/index.html" },
            PageContext::Remote },
        { "a host that only starts like ours", { "main", "fenk-app://localhost", "fenk-app://localhost.example/" },
            PageContext::Remote },
    };
    for (auto const& c : cases)
        EXPECT_EQ(page_context(c.caller), c.expected) << c.name;
}

TEST(CommandBridge, admits_app_commands_from_the_apps_page_in_main_and_plugins_by_the_table)
{
    struct Case {
        char const* name;
        std::string_view method;
        std::string_view command;
        BridgeCaller caller;
        std::string expected;
    };
    // The method is checked before anything else, so a GET to a plugin reports the POST rule
    // rather than the table. A name without "plugin:" goes to the app route once the caller
    // passes, even if no such command exists. An empty window label stands for a view other than
    // "main".
    Case const cases[] = {
        { "app command from the app's page", "POST", "project_tree", app_page, "app" },
        { "unknown name is still the dispatcher's to answer", "POST", "no_such_command", app_page, "app" },
        { "GET", "GET", "project_tree", app_page, "commands are sent with POST" },
        { "GET to a plugin", "GET", "plugin:dialog|open", app_page, "commands are sent with POST" },
        { "app command from another view", "POST", "project_tree", { "", app_page.origin, app_page.page },
            "Command project_tree not allowed by ACL" },
        { "app command from a web origin", "POST", "project_tree", { "main", "https://example.org", app_page.page },
            "Command project_tree not allowed by ACL" },
        { "app command without an origin", "POST", "project_tree", { "main", std::nullopt, app_page.page },
            "Command project_tree not allowed by ACL" },
        { "app command from a web page", "POST", "project_tree", { "main", app_page.origin, "https://example.org/" },
            "Command project_tree not allowed by ACL" },
        { "granted plugin", "POST", "plugin:dialog|open", app_page, "plugin" },
        { "granted plugin from a web page", "POST", "plugin:dialog|open",
            { "main", "https://example.org", "https://example.org/" },
            "Command plugin:dialog|open not allowed by ACL" },
        { "granted plugin from another view", "POST", "plugin:dialog|open", { "", app_page.origin, app_page.page },
            "Command plugin:dialog|open not allowed by ACL" },
        { "plugin granted to remote pages", "POST", "plugin:app|version", { "", std::nullopt, std::nullopt },
            "plugin" },
        { "plugin granted to remote pages, asked locally", "POST", "plugin:app|version", app_page,
            "Command plugin:app|version not allowed by ACL" },
        { "plugin not in the table", "POST", "plugin:window|set_title", app_page,
            "Command plugin:window|set_title not allowed by ACL" },
    };
    auto const table = permissions();
    for (auto const& c : cases)
        EXPECT_EQ(outcome(admit_command(c.method, c.command, c.caller, table)), c.expected) << c.name;
}

TEST(CommandBridge, decodes_the_body_as_json_or_raw_bytes)
{
    auto const object = decode_arguments("project_tree", "ipc://localhost/project_tree", R"({"root":"/r"})");
    EXPECT_EQ(std::get<json>(object.value()), (json { { "root", "/r" } }));

    auto const empty = decode_arguments("engine_state", "ipc://localhost/engine_state", "");
    EXPECT_EQ(std::get<json>(empty.value()), json::object());

    // A body need not be an object: any JSON value, here the number 3, is accepted.
    auto const scalar = decode_arguments("x", "ipc://localhost/x", "3");
    EXPECT_EQ(std::get<json>(scalar.value()), json(3));

    // Raw mode hands back every byte unchanged, NUL included, because the body is never parsed.
    std::string const bytes { "%PDF\0{", 6 };
    auto const raw = decode_arguments("library_read_pdf", "ipc://localhost/library_read_pdf?body=raw", bytes);
    EXPECT_EQ(std::get<Bytes>(raw.value()), Bytes(bytes.begin(), bytes.end()));

    auto const raw_empty = decode_arguments("x", "ipc://localhost/x?body=raw", "");
    EXPECT_TRUE(std::get<Bytes>(raw_empty.value()).empty());

    EXPECT_EQ(decode_arguments("project_tree", "ipc://localhost/project_tree", "{root").error().text,
        "invalid arguments for command project_tree: not JSON");
    // The raw marker must end the address. With "&y" after it, the body is read as JSON, and "{"
    // fails.
    EXPECT_EQ(decode_arguments("x", "ipc://localhost/x?body=raw&y", "{").error().text,
        "invalid arguments for command x: not JSON");
    // The text before the NUL is valid JSON, but a NUL anywhere in the body makes the whole call
    // not JSON.
    EXPECT_EQ(decode_arguments("project_trash", "ipc://localhost/project_trash",
                  std::string(R"({"root":"/p","relPath":"a.tex"})") + std::string("\0junk", 5))
                  .error()
                  .text,
        "invalid arguments for command project_trash: not JSON");
}

TEST(CommandBridge, refuses_a_key_repeated_in_one_object_and_names_its_argument)
{
    struct Case {
        std::string body;
        std::string expected;
    };
    // The argument named is the top-level key the repeat sits under. A repeat at the top level
    // names itself, and a nested one names its outermost key, even inside an array of objects.
    Case const cases[] = {
        { R"({"root":"/a","root":"/b"})", "invalid args `root` for command `c`: duplicate field `root`" },
        { R"({"root":"/r","options":{"useRegex":true,"useRegex":false}})",
            "invalid args `options` for command `c`: duplicate field `useRegex`" },
        { R"({"files":[{"relPath":"a","content":"","relPath":"b"}]})",
            "invalid args `files` for command `c`: duplicate field `relPath`" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(decode_arguments("c", "ipc://localhost/c", c.body).error().text, c.expected) << c.body;
    // The same key in two different objects is no repeat.
    auto const apart = decode_arguments("c", "ipc://localhost/c",
        R"({"files":[{"relPath":"a","content":""},{"relPath":"b","content":""}],"root":"/r"})");
    EXPECT_TRUE(apart) << apart.error().text;
}
