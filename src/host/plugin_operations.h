#pragma once
// The host's own operations that the renderer reaches through the bridge as "plugin:<plugin>|<operation>", after
// the permission check. Those the renderer uses are carried out; the rest answer that this build has no such thing.
#include "config/app_config.h"
#include "contract/command.h"
#include "host/host.h"

namespace fenk {

// Arguments and answers (JSON):
//   app|name, app|version, app|identifier, app|host_version  {} → text
//   dialog|open     { options: { title, multiple, directory, defaultPath, filters: [{ name, extensions }] } }
//                   → null when cancelled, a path, or a list of paths when `multiple`
//   dialog|save     { options: { title, defaultPath, filters } } → path or null
//   dialog|message  { message, title, kind: "info" | "warning" | "error" } → null
//   dialog|ask, dialog|confirm are not granted; use the shell's commands for questions.
//   event|emit      { event, payload } → null (to every web view); event|emit_to { target, event, payload } → null
//   event|listen, event|unlisten → null (listeners live in the page)
//   log|log         { level: 1 trace … 5 error, message } → null
//   opener|open_url { url } → null, or the opener's error; reveal_item_in_dir { path } → null
//   process|exit    { code } → null; process|restart → null
//   updater|*       → "updates are not supported in this build"
// Runs on the main thread: the dialogs run there.
CommandReply run_plugin_operation(Host&, AppConfig const&, std::string_view operation, nlohmann::json const& arguments);

}
