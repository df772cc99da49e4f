/*
 * Drives a started relay over its own socket with a stub dispatch. The stub answers latex_compile
 * with JSON plus PDF bytes and everything else with an error, and records each invocation it
 * receives under a mutex.
 */
#include "commands/tool_relay.h"
#include "lib/test_support/test_folder.h"
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace fenk;
using nlohmann::json;

namespace {

// One request as the engine sends it, and the line that answers it.
json ask(std::filesystem::path const& socket, json const& request)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // strcpy relies on the path fitting sun_path, which start has already checked.
    std::strcpy(address.sun_path, socket.c_str());
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    auto const line = request.dump() + "\n";
    EXPECT_EQ(::send(fd.get(), line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
    std::string reply;
    char buffer[4096];
    // Reads until a newline arrives or the relay closes the connection.
    for (ssize_t got; reply.find('\n') == std::string::npos && (got = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(got));
    // A reply that is not JSON parses to a discarded value, which fails every comparison in the
    // test.
    return json::parse(reply.substr(0, reply.find('\n')), nullptr, false);
}

}

TEST(ToolRelay, runs_only_the_compile_and_history_commands_for_a_caller_with_the_token)
{
    TestFolder folder;
    std::mutex mutex;
    std::vector<Invocation> seen;
    // The relay calls dispatch from each connection's own thread, so seen is guarded by the mutex.
    auto relay = ToolRelay::start(folder.path(), "com.fenk.test", [&](Invocation invocation) {
        std::lock_guard lock(mutex);
        auto const command = invocation.command;
        if (command == "latex_compile")
            invocation.reply(JsonWithBytes {
                nlohmann::ordered_json { { "pdfPath", "/b/main.pdf" }, { "log", "ok" } }, "pdf", "%PDF-" });
        else
            invocation.reply(Error { "project root is not open" });
        // The reply goes out before the invocation is recorded, but both happen under the lock.
        // The lock taken at the end therefore waits until the last record is in.
        seen.push_back(std::move(invocation));
    });
    ASSERT_TRUE(relay) << relay.error().text;
    auto const& socket = (*relay)->socket();
    auto const& token = (*relay)->token();

    // Neither a wrong token nor a command outside the assistant's list reaches dispatch, which
    // seen.empty() then confirms.
    EXPECT_EQ(ask(socket, { { "token", "wrong" }, { "command", "latex_compile" }, { "args", json::object() } }),
        (json { { "error", "the request was refused" } }));
    EXPECT_EQ(ask(socket, { { "token", token }, { "command", "project_write" }, { "args", json::object() } }),
        (json { { "error", "Command project_write is not available to the assistant" } }));
    EXPECT_TRUE(seen.empty());

    auto const compiled = ask(socket,
        { { "token", token }, { "command", "latex_compile" },
            { "args", { { "root", "/p" }, { "mainTexPath", "main.tex" }, { "background", true } } } });
    // The PDF itself stays behind: the tools read it from where it was written.
    EXPECT_EQ(compiled, (json { { "ok", { { "pdfPath", "/b/main.pdf" }, { "log", "ok" } } } }));
    // The test expects project_save_version to reach dispatch, and the stub's Error reply to come
    // back as {error: text}.
    EXPECT_EQ(
        ask(socket, { { "token", token }, { "command", "project_save_version" }, { "args", { { "root", "/q" } } } }),
        (json { { "error", "project root is not open" } }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].window_label, "main");
    // The relay passes args through unchanged and labels the window main.
    EXPECT_EQ(std::get<json>(seen[0].arguments)["mainTexPath"], "main.tex");
    EXPECT_EQ(seen[1].command, "project_save_version");
}
