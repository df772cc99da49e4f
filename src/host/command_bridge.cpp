#include "host/command_bridge.h"
#include "host/app_page.h"
#include <optional>
#include <set>
#include <vector>

namespace fenk {

PageContext page_context(BridgeCaller const& caller)
{
    bool const local = caller.origin && *caller.origin == app_origin && caller.page && is_app_page(*caller.page);
    return local ? PageContext::Local : PageContext::Remote;
}

Result<CommandRoute> admit_command(std::string_view method, std::string_view command, BridgeCaller const& caller,
    HostPermissionTable const& permissions)
{
    if (method != "POST")
        return Error { "commands are sent with POST" };
    if (command.starts_with("plugin:")) {
        if (!permissions.allows(command, caller.window_label, page_context(caller)))
            return Error { not_allowed_text(command) };
        return CommandRoute::Plugin;
    }
    if (caller.window_label != "main" || page_context(caller) != PageContext::Local)
        return Error { not_allowed_text(command) };
    return CommandRoute::App;
}

Result<CommandArguments> decode_arguments(std::string_view command, std::string_view uri, std::string const& body)
{
    if (uri.ends_with("?body=raw"))
        return CommandArguments(Bytes(body.begin(), body.end()));
    if (body.empty())
        return CommandArguments(
            nlohmann::json::object()); // A call without a body has no keys, like one with an empty object.
    // The reader keeps the last of repeated keys, so a repeat is caught while parsing: the first one, with the
    // argument it sits in.
    std::vector<std::set<std::string>> open_objects;
    std::string argument;
    std::optional<std::pair<std::string, std::string>> repeated;
    auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            open_objects.emplace_back();
        } else if (event == Event::object_end) {
            open_objects.pop_back();
        } else if (event == Event::key && !open_objects.empty()) {
            auto const& key = parsed.get_ref<std::string const&>();
            if (open_objects.size() == 1)
                argument = key;
            if (!open_objects.back().insert(key).second && !repeated)
                repeated = std::pair { argument, key };
        }
        return true;
    };
    auto parsed = nlohmann::json::parse(body, watch, false);
    // The parser takes a NUL for the end of its input; JSON text never holds one, so bytes after it are no JSON.
    if (parsed.is_discarded() || body.find('\0') != std::string::npos)
        return Error { "invalid arguments for command " + std::string(command) + ": not JSON" };
    if (repeated)
        return Error { "invalid args `" + repeated->first + "` for command `" + std::string(command)
            + "`: duplicate field `" + repeated->second + "`" };
    return CommandArguments(std::move(parsed));
}

}
