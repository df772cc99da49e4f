#pragma once
// A menu bar as data: menus of command, link and standard items, which the host turns into a native menu bar.
#include <optional>
#include <string>
#include <vector>

namespace fenk {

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

}
