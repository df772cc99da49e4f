#include "agent/tool_turns.h"
#include "base/hex.h"
#include "http/body.h"
#include "http/bounded_json.h"
#include "http/service.h"
#include <array>
#include <chrono>
#include <openssl/rand.h>
#include <strings.h>

namespace fenk::engine {

using nlohmann::json;

Result<ToolTurns::Lease> ToolTurns::open(std::shared_ptr<McpTools> tools)
{
    std::array<unsigned char, 32> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        return Error { "cannot make a secret: the random source failed" };
    auto secret = hex_encode(bytes);
    std::lock_guard lock(m_mutex);
    m_open.emplace(secret, std::move(tools));
    return Lease(*this, std::move(secret));
}

std::shared_ptr<McpTools> ToolTurns::find(std::string_view secret) const
{
    std::lock_guard lock(m_mutex);
    for (auto const& [open, tools] : m_open) {
        if (tokens_equal(secret, open))
            return tools;
    }
    return nullptr;
}

void ToolTurns::close(std::string const& secret)
{
    std::lock_guard lock(m_mutex);
    m_open.erase(secret);
}

static std::shared_ptr<McpTools> caller_tools(ToolTurns const& turns, Request const& request)
{
    auto const header = request.header("authorization");
    if (!header || header->size() <= 7 || ::strncasecmp(header->data(), "Bearer ", 7) != 0)
        return nullptr;
    return turns.find(header->substr(7));
}

namespace {

constexpr auto progress_interval = std::chrono::seconds(10);

Reply unknown_secret()
{
    return Reply::error(401, "this tool secret belongs to no running turn").with_header("WWW-Authenticate", "Bearer");
}

Reply accepted()
{
    Reply reply;
    reply.status = 202;
    return reply;
}

// A refused message is an HTTP error too, not only a JSON-RPC one.
Reply json_rpc_reply(json const& answer)
{
    auto const code = answer.contains("error") ? answer["error"].value("code", 0) : 0;
    return Reply::json(answer, code == -32700 || code == -32600 ? 400 : 200);
}

// Batches were part of MCP 2025-03-26 only; a client that states no version speaks that one.
bool takes_batches(Request const& request)
{
    auto const version = request.header("mcp-protocol-version");
    return !version || *version == "2025-03-26";
}

// A tool call may wait long for the user (a permission card): answered as a stream, it keeps the caller waiting
// with progress notifications where it asked for them, and shows when the caller gave up, which withdraws the card.
Reply streamed_call(json message, std::shared_ptr<McpTools> tools)
{
    return Reply::streamed("text/event-stream", [message = std::move(message), tools](StreamWriter& out) {
        auto const send
            = [&](json const& value) { return out.write("event: message\ndata: " + json_text(value) + "\n\n"); };
        int progress = 0;
        auto next_progress = std::chrono::steady_clock::now() + progress_interval;
        StillWanted const still_wanted = [&] {
            if (out.client_gone())
                return false;
            if (std::chrono::steady_clock::now() < next_progress)
                return true;
            next_progress = std::chrono::steady_clock::now() + progress_interval;
            auto const notice = progress_notification(message, ++progress, "Waiting for the user's answer");
            return !notice || send(*notice);
        };
        if (auto answer = answer_mcp_message(message, *tools, still_wanted))
            send(*answer);
    });
}

}

void register_mcp_route(Router& router, ToolTurns& turns)
{
    // The secret is checked on the head, so a caller without one never has its body read; and again once the body
    // has arrived, as the turn may have ended meanwhile.
    auto const check_secret = [&turns](Request const& request) -> std::optional<Reply> {
        if (!caller_tools(turns, request))
            return unknown_secret();
        return std::nullopt;
    };
    auto const serve = [&turns](Request const& request, RouteParams const&) {
        auto tools = caller_tools(turns, request);
        if (!tools)
            return unknown_secret();
        if (nested_too_deeply(request.body))
            return json_rpc_reply({ { "jsonrpc", "2.0" }, { "id", nullptr },
                { "error", { { "code", -32700 }, { "message", json_nested_too_deeply } } } });
        auto const message = json::parse(request.body, nullptr, false);
        if (message.is_discarded())
            return json_rpc_reply({ { "jsonrpc", "2.0" }, { "id", nullptr },
                { "error", { { "code", -32700 }, { "message", "the body is not JSON" } } } });
        if (message.is_array()) {
            if (!takes_batches(request) || message.empty())
                return json_rpc_reply({ { "jsonrpc", "2.0" }, { "id", nullptr },
                    { "error",
                        { { "code", -32600 }, { "message", "this MCP version takes one message at a time" } } } });
            json answers = json::array();
            for (auto const& one : message)
                if (auto answer = answer_mcp_message(one, *tools))
                    answers.push_back(std::move(*answer));
            return answers.empty() ? accepted() : Reply::json(answers);
        }
        auto const accept = request.header("accept");
        if (is_tool_call(message) && accept && accept->find("text/event-stream") != std::string_view::npos)
            return streamed_call(message, std::move(tools));
        auto answer = answer_mcp_message(message, *tools);
        if (!answer)
            return accepted();
        return json_rpc_reply(*answer);
    };
    router.add("POST", std::string(mcp_path), serve, check_secret);
    // No stream from the server: the client learns so from 405 and keeps to POST.
    for (auto const* method : { "GET", "DELETE" })
        router.add(method, std::string(mcp_path), [](Request const&, RouteParams const&) {
            return Reply::error(405, "method not allowed").with_header("Allow", "POST");
        });
}

}
