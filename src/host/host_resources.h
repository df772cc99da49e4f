#pragma once
// Files linked into the shell at build time (host/resources.cmake): the application configuration and the
// script the host injects into the page.
#include <string_view>

namespace fenk {

std::string_view config_app_json();
std::string_view config_capability_json();
std::string_view host_bridge_script();

}
