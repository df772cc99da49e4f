/*
 * Implements every call from the shell to the engine. engine_request polls the supervisor for an
 * endpoint and POSTs one JSON body, carrying the session token as a bearer and the file token in
 * its own header. It turns the HTTP outcome into either the parsed JSON or one error text.
 * authorize_project_root is one such call. requested_pages and completed_page_numbers filter page
 * numbers going out to and coming back from translation.
 */
#include "engine_fs/engine_request.h"
#include "base/engine_contract.h"
#include "supervisor/supervisor.h"
#include <thread>

namespace fenk {

using namespace std::chrono_literals;

// ask always runs at least once, even with a zero wait. An endpoint without a file token ends the
// wait with an error at once instead of being asked again. The last sleep can pass the deadline by
// up to one pause.
Result<EngineEndpoint> wait_for_endpoint(std::function<std::optional<EngineEndpoint>()> const& ask,
    std::chrono::milliseconds wait, std::chrono::milliseconds pause)
{
    auto const deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (auto endpoint = ask()) {
            if (!endpoint->fs_token)
                return Error { "engine filesystem access is not configured" };
            return std::move(*endpoint);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return Error { "engine is not running" };
        std::this_thread::sleep_for(pause);
    }
}

Result<nlohmann::json> engine_reply_result(EngineHttpOutcome const& outcome)
{
    // TimedOut has its own text; any other transport failure reads as unreachable.
    if (auto const* failure = std::get_if<EngineHttpFailure>(&outcome))
        return Error { *failure == EngineHttpFailure::TimedOut ? "engine request timed out"
                                                               : "cannot reach the engine" };
    auto const& response = std::get<EngineHttpResponse>(outcome);
    // parse with exceptions off gives a discarded value instead of throwing; an incomplete body is
    // treated the same way.
    auto body = response.body_complete ? nlohmann::json::parse(response.body, nullptr, false)
                                       : nlohmann::json(nlohmann::json::value_t::discarded);
    // For a status outside 200..299, the engine's "detail" is shown only when it is a string; an
    // array such as a validation list falls back to "engine returned 422".
    if (response.status < 200 || response.status > 299) {
        if (body.is_object()) {
            auto const detail = body.find("detail");
            if (detail != body.end() && detail->is_string())
                return Error { detail->get<std::string>() };
        }
        return Error { "engine returned " + std::to_string(response.status) };
    }
    // Only a 2xx reaches here, and it still needs a JSON body, so a 204 with no content is an
    // error.
    if (body.is_discarded())
        return Error { "engine returned a malformed response" };
    return body;
}

Result<nlohmann::json> post_to_engine(EngineEndpoint const& endpoint, std::string_view path, nlohmann::json const& body,
    std::chrono::milliseconds timeout)
{
    // Without a file token, the header is sent with an empty value. The body is compact, and
    // invalid UTF-8 in strings is replaced rather than thrown.
    return engine_reply_result(send_engine_http({
        .method = "POST",
        .url = endpoint.base_url + std::string(path),
        .headers = { { "Authorization", "Bearer " + endpoint.session_token },
            { std::string(engine_contract::file_token_header), endpoint.fs_token.value_or("") } },
        .json_body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
        .timeout = timeout,
    }));
}

Result<nlohmann::json> engine_request(
    Supervisor& supervisor, std::string_view path, nlohmann::json const& body, std::chrono::milliseconds timeout)
{
    // Up to 20 s, asking every 250 ms: about 80 asks before "engine is not running".
    auto endpoint = wait_for_endpoint([&] { return supervisor.fs_connection(); }, 20s, 250ms);
    if (!endpoint)
        return endpoint.error();
    return post_to_engine(*endpoint, path, body, timeout);
}

Result<nlohmann::json> authorize_project_root(Supervisor& supervisor, std::string const& root)
{
    return engine_request(supervisor, "/v1/fs/authorize", { { "root", root } }, 30000ms);
}

// Example: {0, 1, 3, 3, 4294967296} gives {1, 3, 3}; 0 and anything above 2^32-1 are dropped.
std::vector<std::uint32_t> requested_pages(std::vector<std::uint64_t> const& pages)
{
    std::vector<std::uint32_t> kept;
    for (auto page : pages)
        if (page >= 1 && page <= 4294967295u)
            kept.push_back(static_cast<std::uint32_t>(page));
    return kept;
}

// Skips anything that is not an object whose "kind" is exactly "page_pdf", or whose page_no is not
// an unsigned integer in 1..limit. With limit 0, nothing is kept.
std::vector<std::uint64_t> completed_page_numbers(std::vector<nlohmann::json> const& artifacts, std::uint64_t limit)
{
    std::vector<std::uint64_t> pages;
    for (auto const& artifact : artifacts) {
        if (!artifact.is_object())
            continue;
        auto const kind = artifact.find("kind");
        auto const page = artifact.find("page_no");
        if (kind == artifact.end() || !kind->is_string() || kind->get<std::string>() != "page_pdf")
            continue;
        // is_number_integer rejects 2.5 as well as strings such as "3".
        if (page == artifact.end() || !page->is_number_integer())
            continue;
        // A negative integer is signed in JSON; only unsigned values can be pages.
        if (!page->is_number_unsigned())
            continue;
        auto const number = page->get<std::uint64_t>();
        if (number >= 1 && number <= limit)
            pages.push_back(number);
    }
    return pages;
}

}
