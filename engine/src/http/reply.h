#pragma once
#include "base/result.h"
#include <functional>
#include <memory>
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

// Where a streamed reply writes its body. Every write goes out at once, as one chunk (of at most 1 MiB, or several).
class StreamWriter {
public:
    virtual ~StreamWriter() = default;
    // False once the client is gone; later writes are dropped.
    virtual bool write(std::string_view bytes) = 0;
    // Whether the client closed its end, found without writing (a stream waiting for something has nothing to say).
    virtual bool client_gone() = 0;
};

// Runs on the request's own thread after the head went out; the body ends when it returns.
using StreamBody = std::function<void(StreamWriter&)>;

// `value` as a reply writes it: compact, invalid UTF-8 in texts replaced.
std::string json_text(nlohmann::json const& value);

struct Reply {
    int status = 200;
    std::string content_type; // Empty: no body.
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    StreamBody stream; // Set: the body is written by it, chunked, after the head (`content_type` still applies).
    // Kept until the reply's last byte has gone out (or its connection has ended): what bounds the replies held.
    std::shared_ptr<void const> held_until_sent;

    // 200 with one compact JSON value; invalid UTF-8 in texts (file names) is replaced, never sent.
    static Reply json(nlohmann::json const& value, int status = 200);
    // 200 with a body already written as JSON, its texts by `json_text`.
    static Reply json_written(std::string body, int status = 200);
    // Every error of a route leaves through here, as {"detail": text} with the status of its kind.
    static Reply failure(Error const&, FailedAs = FailedAs::Cause);
    // A refusal the server or router decides before any route: {"detail": text} with the given status.
    static Reply error(int status, std::string const& text);
    static Reply no_content();
    // 200 with a chunked body written by `body`.
    static Reply streamed(std::string content_type, StreamBody body);

    Reply& with_header(std::string name, std::string value);
    std::string const* header(std::string_view name) const;
};

}
