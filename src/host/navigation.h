#pragma once
// Where the web view may go: the main frame stays on the app's own pages, and web addresses the user asked for
// open in the system browser instead, when the opener's scope allows them.
#include "config/host_permissions.h"
#include <string_view>

namespace fenk {

struct Navigation {
    std::string_view uri;
    bool new_window = false; // the page asked for another window (target="_blank", window.open)
    bool asked_by_user = false; // a user gesture or a clicked link; a new window counts as asked
};

enum class NavigationOutcome {
    Load, // in the web view
    OpenInBrowser, // not in the web view, but in the system's browser
    Ignore, // a web address outside the opener's scope: nothing happens
    Block, // anything else: nothing happens, and the log says so
};

NavigationOutcome decide_navigation(Navigation const&, HostPermissionTable const&);

}
