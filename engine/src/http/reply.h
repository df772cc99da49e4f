#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace fenk::engine {

struct Reply {
    int status = 200;
    std::string content_type; // Empty: no body.
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    // 200 with one compact JSON value; invalid UTF-8 in texts (file names) is replaced, never sent.
    static Reply json(nlohmann::json const& value, int status = 200);
    // Every failure leaves through here, as {"detail": text}.
    static Reply error(int status, std::string const& text);
    static Reply no_content();

    Reply& with_header(std::string name, std::string value);
    std::string const* header(std::string_view name) const;
};

}
