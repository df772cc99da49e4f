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

std::shared_ptr<void const> ToolTurns::reading_place(std::chrono::milliseconds wait)
{
    auto places = m_places;
    std::unique_lock lock(places->mutex);
    if (!places->freed.wait_for(lock, wait, [&] { return places->free > 0; }))
        return nullptr;
    --places->free;
    // Given back by whatever holds it last: the handler, or the connection still sending the reply.
    return std::shared_ptr<void const>(places.get(), [places](void const*) {
        {
            std::lock_guard lock(places->mutex);
            ++places->free;
        }
        places->freed.notify_one();
    });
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
constexpr auto reading_place_wait = std::chrono::seconds(30);

constexpr int invalid_request = -32600;
constexpr int not_run = -32000;

json error_message(json const& id, int code, std::string const& message)
{
    return { { "jsonrpc", "2.0" }, { "id", id }, { "error", { { "code", code }, { "message", message } } } };
}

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

// What a request may not hold, refused before it is parsed: parsing takes tens of times the bytes of the text.
std::optional<Reply> too_large(std::string_view body)
{
    switch (json_size_excess(body, mcp_list_members, mcp_values)) {
    case JsonSizeExcess::None:
        return std::nullopt;
    case JsonSizeExcess::Members:
        return json_rpc_reply(error_message(nullptr, invalid_request,
            "a list or object holds more than " + std::to_string(mcp_list_members) + " members"));
    case JsonSizeExcess::Values:
        return json_rpc_reply(error_message(
            nullptr, invalid_request, "the request holds more than " + std::to_string(mcp_values) + " values"));
    }
    return std::nullopt;
}

// A call of a tool that reads (files, documents, the library), whose answer may be large.
bool calls_reading_tool(json const& message, McpTools const& tools)
{
    if (!is_tool_call(message) || !message.contains("params") || !message["params"].is_object())
        return false;
    auto const name = message["params"].find("name");
    return name != message["params"].end() && name->is_string()
        && std::ranges::any_of(
            tools.tools(), [&](McpTool const& tool) { return tool.read_only && tool.name == name->get<std::string>(); });
}

// The answer to a message that is not run: an error with its id, or nothing for a notification.
std::optional<json> not_run_answer(json const& message, std::string const& why)
{
    if (!message.is_object() || !message.contains("method") || !message.contains("id"))
        return std::nullopt;
    auto const& id = message["id"];
    return error_message(id.is_string() || id.is_number_integer() ? id : json(nullptr), not_run, why);
}

std::string const busy = "the engine is answering other tool calls: try again shortly";

// The answers of a batch, each written as it comes: the messages after the answers pass the bound are not run.
Reply batch_reply(json const& batch, McpTools& tools)
{
    auto const cut = "not run: the answers before it in this batch passed "
        + std::to_string(mcp_batch_answers >> 20) + " MiB; send it again on its own";
    std::string body = "[";
    bool any = false;
    for (auto const& message : batch) {
        auto answer = body.size() > mcp_batch_answers && is_tool_call(message) ? not_run_answer(message, cut)
                                                                              : answer_mcp_message(message, tools);
        if (!answer)
            continue;
        body += (any ? "," : "") + json_text(*answer);
        any = true;
    }
    if (!any)
        return accepted();
    return Reply::json_written(body + "]");
}

// Batches were part of MCP 2025-03-26 only; a client that states no version speaks that one.
bool takes_batches(Request const& request)
{
    auto const version = request.header("mcp-protocol-version");
    return !version || *version == "2025-03-26";
}

// A tool call may wait long for the user (a permission card): answered as a stream, it keeps the caller waiting
// with progress notifications where it asked for them, and shows when the caller gave up, which withdraws the card.
Reply streamed_call(json message, std::shared_ptr<McpTools> tools, std::shared_ptr<void const> place)
{
    return Reply::streamed("text/event-stream", [message = std::move(message), tools, place](StreamWriter& out) {
        // In pieces: an answer of megabytes is not copied once more to frame it.
        auto const send = [&](json const& value) {
            return out.write("event: message\ndata: ") && out.write(json_text(value)) && out.write("\n\n");
        };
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
        if (auto refused = too_large(request.body))
            return std::move(*refused);
        auto const message = json::parse(request.body, nullptr, false);
        if (message.is_discarded())
            return json_rpc_reply({ { "jsonrpc", "2.0" }, { "id", nullptr },
                { "error", { { "code", -32700 }, { "message", "the body is not JSON" } } } });
        if (message.is_array() && (!takes_batches(request) || message.empty()))
            return json_rpc_reply(
                error_message(nullptr, invalid_request, "this MCP version takes one message at a time"));
        if (message.is_array() && message.size() > mcp_batch_messages)
            return json_rpc_reply(error_message(nullptr, invalid_request,
                "a batch takes at most " + std::to_string(mcp_batch_messages) + " messages"));
        auto const reads = message.is_array()
            ? std::ranges::any_of(message, [&](json const& one) { return calls_reading_tool(one, *tools); })
            : calls_reading_tool(message, *tools);
        std::shared_ptr<void const> place;
        if (reads && !(place = turns.reading_place(reading_place_wait))) {
            if (!message.is_array())
                return json_rpc_reply(*not_run_answer(message, busy));
            json answers = json::array();
            for (auto const& one : message)
                if (auto answer = not_run_answer(one, busy))
                    answers.push_back(std::move(*answer));
            return answers.empty() ? accepted() : Reply::json(answers);
        }
        if (message.is_array()) {
            auto reply = batch_reply(message, *tools);
            reply.held_until_sent = std::move(place);
            return reply;
        }
        auto const accept = request.header("accept");
        if (is_tool_call(message) && accept && accept->find("text/event-stream") != std::string_view::npos)
            return streamed_call(message, std::move(tools), std::move(place));
        auto answer = answer_mcp_message(message, *tools);
        if (!answer)
            return accepted();
        auto reply = json_rpc_reply(*answer);
        reply.held_until_sent = std::move(place);
        return reply;
    };
    router.add("POST", std::string(mcp_path), serve, check_secret);
    // No stream from the server: the client learns so from 405 and keeps to POST.
    for (auto const* method : { "GET", "DELETE" })
        router.add(method, std::string(mcp_path), [](Request const&, RouteParams const&) {
            return Reply::error(405, "method not allowed").with_header("Allow", "POST");
        });
}

}
