#pragma once
// The application configuration as linked into the shell at build time (src/linked_files.cmake).
#include <string_view>

namespace fenk {

std::string_view config_app_json();
std::string_view config_capability_json();

}
