#pragma once
// The application menu as data: five menus of command, link and standard items. The host turns it into a
// native menu bar; choosing an item calls handle_menu_event with its id.
#include "base/result.h"
#include "host/menu_bar.h"
#include <optional>
#include <string>
#include <vector>

namespace fenk {

class Host;

MenuItem command_menu_item(
    std::string const& command_id, std::string const& label, std::optional<std::string> accelerator = std::nullopt);
Result<MenuBar> build_app_menu();

// "cmd:…" → menu:command to every web view; "link:…" → the system browser; anything else is the platform's.
void handle_menu_event(Host&, std::string const& item_id);

}
