#include "http/reply.h"
#include <strings.h>

namespace fenk::engine {

Reply Reply::json(nlohmann::json const& value, int status)
{
    Reply reply;
    reply.status = status;
    reply.content_type = "application/json; charset=utf-8";
    reply.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return reply;
}

Reply Reply::error(int status, std::string const& text)
{
    return json({ { "detail", text } }, status);
}

Reply Reply::no_content()
{
    Reply reply;
    reply.status = 204;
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
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0)
            return &value;
    }
    return nullptr;
}

}
