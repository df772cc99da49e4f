#include "host/command_bridge.h"
#include "host/app_page.h"

namespace fenk {

PageContext page_context(BridgeCaller const& caller)
{
    bool const local = caller.origin && *caller.origin == app_origin && caller.page && is_app_page(*caller.page);
    return local ? PageContext::Local : PageContext::Remote;
}

Result<CommandRoute> admit_command(std::string_view method, std::string_view command, BridgeCaller const& caller, HostPermissionTable const& permissions)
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
        return CommandArguments(nlohmann::json::object()); // A call without a body has no keys, like one with an empty object.
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded())
        return Error { "invalid arguments for command " + std::string(command) + ": not JSON" };
    return CommandArguments(std::move(parsed));
}

}
