#pragma once
// Ids the engine makes: a kind prefix and 16 lowercase hex digits ("m_3f09c1a2b4d5e6f7"). They need no escaping,
// never equal a literal route segment and are safe as folder names.
#include "base/result.h"
#include <string>
#include <string_view>

namespace fenk::engine {

// Error: "cannot make an id: the random source failed".
Result<std::string> new_engine_id(std::string_view prefix);

}
