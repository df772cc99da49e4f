#pragma once
// The command bridge's rules, apart from the platform that carries the calls: who may call which command, and how
// a call's body becomes its arguments. Names starting "plugin:" are the host's own operations, governed by the
// permission table; every other name is an app command, which only the app's page in the window "main" may call.
#include "base/result.h"
#include "config/host_permissions.h"
#include "contract/command.h"
#include <optional>
#include <string>
#include <string_view>

namespace fenk {

// Who sent a call, as the platform saw it.
struct BridgeCaller {
    std::string_view window_label; // "main" for the main window's web view, empty for any other
    std::optional<std::string_view> origin; // the request's Origin header
    std::optional<std::string_view> page; // the address of the calling page
};

enum class CommandRoute { App, Plugin };

// Local only when both the request's origin and the calling page are the app's own.
PageContext page_context(BridgeCaller const&);

// Where an allowed call goes, or the error it answers with.
Result<CommandRoute> admit_command(
    std::string_view method, std::string_view command, BridgeCaller const&, HostPermissionTable const&);

// Raw bytes when the address ends in "?body=raw"; otherwise the body as JSON, where no body is an empty object.
Result<CommandArguments> decode_arguments(std::string_view command, std::string_view uri, std::string const& body);

}
