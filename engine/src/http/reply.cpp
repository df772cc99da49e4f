/*
 * Builds replies: compact JSON bodies, the mapping from an error's kind to its HTTP status with
 * {"detail": text} bodies, streamed replies and a case-insensitive header lookup.
 */
#include "http/reply.h"
#include <strings.h>

namespace fenk::engine {

std::string json_text(nlohmann::json const& value)
{
    // The -1 indent gives compact output, and the replace handler substitutes invalid UTF-8
    // instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Reply Reply::json(nlohmann::json const& value, int status)
{
    return json_written(json_text(value), status);
}

Reply Reply::json_written(std::string body, int status)
{
    Reply reply;
    reply.status = status;
    reply.content_type = "application/json; charset=utf-8";
    reply.body = std::move(body);
    return reply;
}

int http_status(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Failed:
        return 500;
    case ErrorKind::InvalidInput:
        return 400;
    case ErrorKind::Denied:
        return 403;
    case ErrorKind::NotFound:
        return 404;
    case ErrorKind::Conflict:
        return 409;
    case ErrorKind::TooLarge:
        return 413;
    case ErrorKind::Unprocessable:
        return 422;
    case ErrorKind::Unavailable:
        return 503;
    }
    // Reached only for a value outside the listed kinds.
    return 500;
}

Reply Reply::failure(Error const& error, FailedAs failed_as)
{
    // Only Failed errors take the prefix, and only when asked; every other kind keeps its own
    // status and plain text.
    if (error.kind == ErrorKind::Failed && failed_as == FailedAs::EngineError)
        return Reply::error(500, "internal engine error: " + error.text);
    return Reply::error(http_status(error.kind), error.text);
}

Reply Reply::error(int status, std::string const& text) { return json({ { "detail", text } }, status); }

Reply Reply::no_content()
{
    Reply reply;
    reply.status = 204;
    return reply;
}

Reply Reply::streamed(std::string content_type, StreamBody body)
{
    // The status stays at 200 and `body` stays empty, since the stream writes the body.
    Reply reply;
    reply.content_type = std::move(content_type);
    reply.stream = std::move(body);
    return reply;
}

Reply& Reply::with_header(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

std::string const* Reply::header(std::string_view name) const
{
    for (auto const& [key, value] : headers) {
        // The sizes are compared first, so strncasecmp covers the whole name. The first match
        // wins, and a later header of the same name is never returned.
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0)
            return &value;
    }
    return nullptr;
}

}
