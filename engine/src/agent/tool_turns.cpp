#include "agent/tool_turns.h"
#include "base/hex.h"
#include "http/body.h"
#include "http/service.h"
#include <array>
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

static Reply unknown_secret()
{
    return Reply::error(401, "this tool secret belongs to no running turn").with_header("WWW-Authenticate", "Bearer");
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
        auto const message = json::parse(request.body, nullptr, false);
        if (message.is_discarded())
            return Reply::json({ { "jsonrpc", "2.0" }, { "id", nullptr },
                                   { "error", { { "code", -32700 }, { "message", "the body is not JSON" } } } },
                400);
        auto answer = answer_mcp_message(message, *tools);
        if (!answer) {
            Reply accepted;
            accepted.status = 202;
            return accepted;
        }
        return Reply::json(*answer);
    };
    router.add("POST", std::string(mcp_path), serve, check_secret);
    // No stream from the server: the client learns so from 405 and keeps to POST.
    for (auto const* method : { "GET", "DELETE" })
        router.add(method, std::string(mcp_path), [](Request const&, RouteParams const&) {
            return Reply::error(405, "method not allowed").with_header("Allow", "POST");
        });
}

}
