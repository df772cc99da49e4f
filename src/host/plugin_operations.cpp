/*
 * Carries out the renderer's plugin operations by matching the operation name and reading loosely
 * typed JSON arguments. Small readers (text_member, flag, dialog_options, log_level) turn absent
 * or wrongly typed members into defaults rather than errors, so only a missing event name or path,
 * a URL outside the opener's scope, an opener failure and unknown operations answer with an error.
 * Dialogs, events, the opener and exit requests all go through the Host; app facts come from the
 * AppConfig.
 */
#include "host/plugin_operations.h"
#include "lib/log.h"

namespace fenk {

using nlohmann::json;

namespace {

// Empty for a non-object, a missing key or a non-string value, so callers cannot tell these from
// an empty string.
std::string text_member(json const& object, char const* key)
{
    if (!object.is_object())
        return {};
    auto const it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

FileDialogOptions dialog_options(json const& arguments)
{
    FileDialogOptions options;
    json const options_json
        = arguments.is_object() && arguments.contains("options") ? arguments["options"] : json::object();
    options.title = text_member(options_json, "title");
    auto const default_path = text_member(options_json, "defaultPath");
    if (!default_path.empty()) {
        std::filesystem::path const path(default_path);
        std::error_code error;
        // The error_code form does not throw; a path that cannot be checked counts as not a
        // folder.
        if (std::filesystem::is_directory(path, error))
            options.starting_folder = path;
        else {
            // A file or a path not yet there splits into folder and name: "/home/a/notes.md"
            // starts in "/home/a" with "notes.md" filled in.
            options.starting_folder = path.parent_path();
            options.default_name = path.filename().string();
        }
    }
    if (options_json.is_object() && options_json.contains("filters") && options_json["filters"].is_array()) {
        for (auto const& filter : options_json["filters"]) {
            // Every array element becomes a filter, even one that is not an object, which yields
            // an unnamed filter with no extensions; non-string extensions are dropped.
            FileFilter out { text_member(filter, "name"), {} };
            if (filter.is_object() && filter.contains("extensions") && filter["extensions"].is_array())
                for (auto const& extension : filter["extensions"])
                    if (extension.is_string())
                        out.extensions.push_back(extension.get<std::string>());
            options.filters.push_back(std::move(out));
        }
    }
    return options;
}

bool flag(json const& arguments, char const* key)
{
    if (!arguments.is_object() || !arguments.contains("options"))
        return false;
    auto const& options = arguments["options"];
    // Only a JSON true counts; the string "true", a number or a missing options object all read as
    // false.
    return options.is_object() && options.contains(key) && options[key].is_boolean() && options[key].get<bool>();
}

CommandReply open_dialog(Host& host, json const& arguments)
{
    auto const options = dialog_options(arguments);
    // A folder pick wins over "multiple" when both are set.
    if (flag(arguments, "directory")) {
        auto const folder = host.dialogs().pick_folder(options);
        return folder ? json(folder->string()) : json(nullptr);
    }
    auto const files = host.dialogs().pick_files(options);
    if (files.empty())
        return json(nullptr);
    // A single-file pick answers the first chosen path as plain text rather than a list.
    if (!flag(arguments, "multiple"))
        return json(files.front().string());
    json list = json::array();
    for (auto const& file : files)
        list.push_back(file.string());
    return list;
}

LogLevel log_level(json const& level)
{
    if (level.is_number_integer()) {
        // Numbers 1, 2, 4 and 5 map to levels; 3 and any other integer fall to Info, as do unknown
        // names, other types and null.
        switch (level.get<int>()) {
        case 1:
            return LogLevel::Trace;
        case 2:
            return LogLevel::Debug;
        case 4:
            return LogLevel::Warn;
        case 5:
            return LogLevel::Error;
        default:
            return LogLevel::Info;
        }
    }
    auto const name = level.is_string() ? level.get<std::string>() : std::string();
    if (name == "trace")
        return LogLevel::Trace;
    if (name == "debug")
        return LogLevel::Debug;
    if (name == "warn")
        return LogLevel::Warn;
    if (name == "error")
        return LogLevel::Error;
    return LogLevel::Info;
}

// A failed result becomes an error reply carrying the same Error; success answers null.
CommandReply result_reply(Result<void> result)
{
    if (!result)
        return result.error();
    return json(nullptr);
}

}

CommandReply run_plugin_operation(
    Host& host, AppConfig const& config, std::string_view operation, json const& arguments)
{
    // Names are compared whole, in this order; the first match answers.
    if (operation == "plugin:app|name")
        return json(config.product_name);
    if (operation == "plugin:app|version")
        return json(config.version);
    if (operation == "plugin:app|identifier")
        return json(config.identifier);
    if (operation == "plugin:app|host_version")
        return json(FENK_VERSION);

    if (operation == "plugin:dialog|open")
        return open_dialog(host, arguments);
    if (operation == "plugin:dialog|save") {
        auto const path = host.dialogs().save_file(dialog_options(arguments));
        return path ? json(path->string()) : json(nullptr);
    }
    if (operation == "plugin:dialog|message") {
        auto const kind = text_member(arguments, "kind");
        // Any kind other than "error" or "warning", including a missing one, shows an info
        // message.
        host.dialogs().message({
            .title = text_member(arguments, "title"),
            .message = text_member(arguments, "message"),
            .kind = kind == "error" ? MessageKind::Error
                : kind == "warning" ? MessageKind::Warning
                                    : MessageKind::Info,
        });
        return json(nullptr);
    }

    if (operation == "plugin:event|listen" || operation == "plugin:event|unlisten")
        return json(nullptr);
    if (operation == "plugin:event|emit" || operation == "plugin:event|emit_to") {
        auto const event = text_member(arguments, "event");
        if (event.empty())
            return Error { "event name is missing" };
        json const payload
            = arguments.is_object() && arguments.contains("payload") ? arguments["payload"] : json(nullptr);
        if (operation == "plugin:event|emit")
            host.emit(event, payload);
        else
            host.emit_to(text_member(arguments, "target"), event, payload);
        return json(nullptr);
    }

    if (operation == "plugin:log|log") {
        // A missing level is passed as JSON null, which log_level reads as Info.
        log_record(log_level(arguments.is_object() && arguments.contains("level") ? arguments["level"] : json()),
            "webview", text_member(arguments, "message"));
        return json(nullptr);
    }

    if (operation == "plugin:opener|open_url") {
        auto const url = text_member(arguments, "url");
        // The URL is checked against the opener's scope before the opener sees it; a refused URL
        // never reaches the host.
        if (!config.permissions.opener_allows(url))
            return Error { "Not allowed to open url " + url };
        return result_reply(host.opener().open_url(url));
    }
    if (operation == "plugin:opener|reveal_item_in_dir") {
        auto const path = text_member(arguments, "path");
        if (path.empty())
            return Error { "path is missing" };
        return result_reply(host.opener().reveal_item(path));
    }

    if (operation == "plugin:process|exit") {
        int code = 0;
        // The exit code defaults to 0 when it is absent or not an integer.
        if (arguments.is_object() && arguments.contains("code") && arguments["code"].is_number_integer())
            code = arguments["code"].get<int>();
        host.request_exit(code);
        return json(nullptr);
    }
    if (operation == "plugin:process|restart") {
        host.request_restart();
        return json(nullptr);
    }

    if (operation.starts_with("plugin:updater|"))
        return Error { "updates are not supported in this build" };
    return Error { std::string(operation) + " is not supported in this build" };
}

}
