#pragma once
// The app's own pages: the stored renderer, served on a custom scheme that the web view treats as secure.
#include "base/engine_contract.h"
#include <string_view>

namespace fenk {

inline constexpr std::string_view app_scheme = "fenk-app";
inline constexpr std::string_view app_origin = engine_contract::app_origin; // The engine answers this origin too.

// The origin itself or any address under it.
bool is_app_page(std::string_view uri);

}
