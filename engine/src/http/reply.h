#pragma once
#include "base/result.h"
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace fenk::engine {

// The status an error of this kind answers.
int http_status(ErrorKind);

// How a failed operation (ErrorKind::Failed) reads: as its cause, or marked as the engine's own fault
// ("internal engine error: <cause>"), as the areas backed by the engine's database word it.
enum class FailedAs {
    Cause,
    EngineError,
};

struct Reply {
    int status = 200;
    std::string content_type; // Empty: no body.
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    // 200 with one compact JSON value; invalid UTF-8 in texts (file names) is replaced, never sent.
    static Reply json(nlohmann::json const& value, int status = 200);
    // Every error of a route leaves through here, as {"detail": text} with the status of its kind.
    static Reply failure(Error const&, FailedAs = FailedAs::Cause);
    // A refusal the server or router decides before any route: {"detail": text} with the given status.
    static Reply error(int status, std::string const& text);
    static Reply no_content();

    Reply& with_header(std::string name, std::string value);
    std::string const* header(std::string_view name) const;
};

}
