/*
 * Posts the quit question to the main window only while edits are unsaved.
 */
#include "host/quit_guard.h"
#include "host/host.h"

namespace fenk {

bool QuitGuard::ask_page(Host& host) const
{
    if (!m_unsaved)
        return false;
    host.emit_to("main", "app:quit-requested", nlohmann::json::object());
    return true;
}

}
