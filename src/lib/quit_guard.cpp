/*
 * Quits at once with status 0 when no unsaved work is flagged; otherwise it sends
 * "app:quit-requested" to "main".
 */
#include "lib/quit_guard.h"
#include "host/host.h"

namespace fenk {

void QuitGuard::request_quit(Host& host) const
{
    if (m_unsaved)
        host.emit_to("main", "app:quit-requested", nlohmann::json::object());
    else
        host.request_exit(0);
}

}
