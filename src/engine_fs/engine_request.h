#pragma once
// The one way the shell's commands call the engine: wait (bounded) for a ready engine, POST one JSON body with the
// session and file-access tokens, and turn every failure into one text for the user.
#include "base/result.h"
#include "lib/engine_http.h"
#include "supervisor/engine_state.h"
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace fenk {

class Supervisor;

Result<nlohmann::json> engine_request(
    Supervisor&, std::string_view path, nlohmann::json const& body, std::chrono::milliseconds timeout);

// The project folder becomes readable and writable through the engine; the reply is the project record.
Result<nlohmann::json> authorize_project_root(Supervisor&, std::string const& root);

// Page numbers to ask the engine to translate: those in 1..2^32-1, in order, duplicates kept.
std::vector<std::uint32_t> requested_pages(std::vector<std::uint64_t> const& pages);
// The "page_no" of each "page_pdf" artifact with 1 <= page_no <= limit, in order.
std::vector<std::uint64_t> completed_page_numbers(std::vector<nlohmann::json> const& artifacts, std::uint64_t limit);

// The pieces engine_request is made of.
// Asks every `pause` until an endpoint comes or `wait` has passed.
Result<EngineEndpoint> wait_for_endpoint(std::function<std::optional<EngineEndpoint>()> const& ask,
    std::chrono::milliseconds wait, std::chrono::milliseconds pause);
Result<nlohmann::json> post_to_engine(
    EngineEndpoint const&, std::string_view path, nlohmann::json const& body, std::chrono::milliseconds timeout);
Result<nlohmann::json> engine_reply_result(EngineHttpOutcome const&);

}
