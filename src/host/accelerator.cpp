/*
 * Converts menu accelerator texts to GTK's notation. gtk_accelerator splits the text at the last
 * plus into modifiers and a key. It maps each modifier, whatever its case, through a fixed table,
 * keeps only the first of repeats, and maps the key by one of three rules. Any part it does not
 * know makes the whole result empty.
 */
#include "host/accelerator.h"
#include <algorithm>
#include <cctype>
#include <utility>

namespace fenk {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    // Lowers ASCII letters; going through unsigned char keeps bytes above 127 valid for tolower.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// name must already be lower case. CmdOrCtrl and Ctrl both give <Control>; cmd, command and meta
// give <Super>.
std::optional<std::string> modifier(std::string const& name)
{
    static constexpr std::pair<std::string_view, std::string_view> modifiers[] = {
        { "cmdorctrl", "<Control>" },
        { "commandorcontrol", "<Control>" },
        { "ctrl", "<Control>" },
        { "control", "<Control>" },
        { "alt", "<Alt>" },
        { "option", "<Alt>" },
        { "shift", "<Shift>" },
        { "super", "<Super>" },
        { "cmd", "<Super>" },
        { "command", "<Super>" },
        { "meta", "<Super>" },
    };
    for (auto const& [text, gtk] : modifiers)
        if (text == name)
            return std::string(gtk);
    return std::nullopt;
}

std::optional<std::string> key(std::string_view text)
{
    static constexpr std::pair<std::string_view, std::string_view> punctuation[] = {
        { ",", "comma" },
        { ".", "period" },
        { "/", "slash" },
        { "\\", "backslash" },
        { "=", "equal" },
        { "-", "minus" },
        { "+", "plus" },
        { ";", "semicolon" },
        { "'", "apostrophe" },
        { "`", "grave" },
        { "[", "bracketleft" },
        { "]", "bracketright" },
        { "space", "space" },
        { "tab", "Tab" },
        { "enter", "Return" },
        { "escape", "Escape" },
        { "esc", "Escape" },
        { "backspace", "BackSpace" },
        { "delete", "Delete" },
        { "up", "Up" },
        { "down", "Down" },
        { "left", "Left" },
        { "right", "Right" },
        { "home", "Home" },
        { "end", "End" },
        { "pageup", "Page_Up" },
        { "pagedown", "Page_Down" },
    };
    // A single letter or digit is its own GTK name in lower case: "B" gives "b". A lone "F" is the
    // letter f, not a function key.
    if (text.size() == 1 && std::isalnum(static_cast<unsigned char>(text[0])))
        return lower(text);
    auto const name = lower(text);
    for (auto const& [written, gtk] : punctuation)
        if (written == name)
            return std::string(gtk);
    // "f" followed by one or two digits is a function key in 1..24: "F13" gives "F13", while "f0"
    // and "f25" are refused.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f'
        && std::all_of(name.begin() + 1, name.end(), ::isdigit)) {
        int const number = std::stoi(name.substr(1));
        if (number >= 1 && number <= 24)
            return "F" + std::to_string(number);
    }
    return std::nullopt;
}

}

std::optional<std::string> gtk_accelerator(std::string_view text)
{
    // The last "+" separates the key, so "CmdOrCtrl++" names the plus key.
    if (text.empty())
        return std::nullopt;
    // "CmdOrCtrl++" (11 characters) splits at index 9, so the key is "+"; "Ctrl+," splits at 4 and
    // the key is ",". Without a plus, the whole text is the key.
    auto const split
        = text.size() >= 2 && text.back() == '+' && text[text.size() - 2] == '+' ? text.size() - 2 : text.rfind('+');
    std::string_view const key_text = split == std::string_view::npos ? text : text.substr(split + 1);
    std::string modifiers;
    if (split != std::string_view::npos) {
        std::string_view rest = text.substr(0, split);
        while (!rest.empty()) {
            auto const plus = rest.find('+');
            auto const gtk = modifier(lower(rest.substr(0, plus)));
            if (!gtk)
                return std::nullopt;
            // "Ctrl+CmdOrCtrl+B" gives "<Control>b": a repeated GTK modifier is written once, in
            // the order first seen.
            if (modifiers.find(*gtk) == std::string::npos)
                modifiers += *gtk;
            rest = plus == std::string_view::npos ? std::string_view {} : rest.substr(plus + 1);
        }
    }
    auto const gtk_key = key(key_text);
    if (!gtk_key)
        return std::nullopt;
    // Example: "CmdOrCtrl+Alt+B" gives "<Control><Alt>b".
    return modifiers + *gtk_key;
}

}
