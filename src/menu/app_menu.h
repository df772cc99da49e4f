#pragma once
// The application menu as data: five menus of command, link and standard items. The host turns it into a
// native menu bar; choosing an item calls handle_menu_event with its id.
#include "base/result.h"
#include <optional>
#include <string>
#include <vector>

namespace fenk {

class Host;

enum class StandardItem {
    Separator,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Minimize,
    Maximize,
    CloseWindow,
    Quit,
    ToggleFullScreen
};

struct MenuItem {
    enum class Kind { Command, Link, Standard };
    Kind kind;
    std::string id; // "cmd:new-manuscript", "link:docs"; empty for standard items
    std::string label; // empty for standard items: the platform's own
    std::optional<std::string> accelerator; // "CmdOrCtrl+N", "Ctrl+,", "CmdOrCtrl+Alt+B"; parsed by the host
    StandardItem standard = StandardItem::Separator;
};

struct Menu {
    std::string label;
    std::vector<MenuItem> items;
};

using MenuBar = std::vector<Menu>;

MenuItem command_menu_item(
    std::string const& command_id, std::string const& label, std::optional<std::string> accelerator = std::nullopt);
Result<MenuBar> build_app_menu();

// "cmd:…" → menu:command to every web view; "link:…" → the system browser; anything else is the platform's.
void handle_menu_event(Host&, std::string const& item_id);

}
