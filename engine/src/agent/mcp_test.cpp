#include "agent/mcp.h"
#include <gtest/gtest.h>

using namespace fenk::engine;
using nlohmann::json;

namespace {

struct EchoTools final : McpTools {
    std::vector<McpTool> listed { { "echo", "Says it back.", { { "type", "object" } }, true },
        { "refuse", "Always fails.", { { "type", "object" } } } };
    std::vector<McpTool> const& tools() const override { return listed; }
    ToolAnswer call(std::string const& name, json const& arguments, StillWanted const&) override
    {
        if (name == "refuse")
            return ToolAnswer::failure("Permission denied by the user");
        return { { { "said", arguments.value("text", "") } } };
    }
};

json reply_to(json const& message)
{
    EchoTools tools;
    return answer_mcp_message(message, tools).value_or(json("no reply"));
}

}

TEST(McpServer, answers_the_lifecycle_and_lists_its_tools)
{
    auto const initialized = reply_to({ { "jsonrpc", "2.0" }, { "id", 1 }, { "method", "initialize" },
        { "params", { { "protocolVersion", "2025-03-26" }, { "capabilities", json::object() } } } });
    EXPECT_EQ(initialized["id"], 1);
    EXPECT_EQ(initialized["result"]["protocolVersion"], "2025-03-26");
    EXPECT_EQ(initialized["result"]["capabilities"], (json { { "tools", { { "listChanged", false } } } }));
    // A version it does not know gets the newest it speaks.
    EXPECT_EQ(reply_to({ { "jsonrpc", "2.0" }, { "id", 2 }, { "method", "initialize" },
                  { "params", { { "protocolVersion", "1999-01-01" } } } })["result"]["protocolVersion"],
        "2025-06-18");
    EXPECT_EQ(reply_to({ { "jsonrpc", "2.0" }, { "method", "notifications/initialized" } }), "no reply");
    EXPECT_EQ(reply_to({ { "jsonrpc", "2.0" }, { "id", "p" }, { "method", "ping" } })["result"], json::object());
    auto const listed = reply_to({ { "jsonrpc", "2.0" }, { "id", 3 }, { "method", "tools/list" } })["result"]["tools"];
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["name"], "echo");
    EXPECT_EQ(listed[0]["annotations"]["readOnlyHint"], true);
    EXPECT_FALSE(listed[1].contains("annotations"));
}

TEST(McpServer, calls_a_tool_with_structured_and_text_content_and_reports_failures_in_the_result)
{
    auto const said = reply_to({ { "jsonrpc", "2.0" }, { "id", 4 }, { "method", "tools/call" },
        { "params", { { "name", "echo" }, { "arguments", { { "text", "hi" } } } } } })["result"];
    EXPECT_EQ(said["structuredContent"], (json { { "said", "hi" } }));
    EXPECT_EQ(said["content"][0], (json { { "type", "text" }, { "text", R"({"said":"hi"})" } }));
    EXPECT_EQ(said["isError"], false);
    auto const refused = reply_to({ { "jsonrpc", "2.0" }, { "id", 5 }, { "method", "tools/call" },
        { "params", { { "name", "refuse" } } } })["result"];
    EXPECT_EQ(refused["isError"], true);
    EXPECT_EQ(refused["content"][0]["text"], "Permission denied by the user");
}

TEST(McpServer, refuses_what_is_not_a_known_request)
{
    struct Case {
        json message;
        int code;
    };
    Case const cases[] = {
        { { { "jsonrpc", "2.0" }, { "id", 6 }, { "method", "tools/call" }, { "params", { { "name", "rm" } } } },
            -32602 },
        { { { "jsonrpc", "2.0" }, { "id", 7 }, { "method", "sampling/createMessage" } }, -32601 },
        { { { "id", 8 }, { "method", "ping" } }, -32600 },
        { { { "jsonrpc", "2.0" }, { "id", { { "a", 1 } } }, { "method", "ping" } }, -32600 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(reply_to(c.message)["error"]["code"], c.code) << c.message;
}
