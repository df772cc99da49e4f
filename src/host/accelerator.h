#pragma once
// Menu accelerator texts ("CmdOrCtrl+Alt+B", "Ctrl+,") in GTK's accelerator notation ("<Control><Alt>b").
#include <optional>
#include <string>
#include <string_view>

namespace fenk {

// Nothing when the text cannot be parsed: the item then has no accelerator. "CmdOrCtrl" is Ctrl on Linux.
std::optional<std::string> gtk_accelerator(std::string_view text);

}
