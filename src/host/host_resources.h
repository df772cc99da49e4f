#pragma once
// The script the host injects into the page, linked into the shell at build time (src/linked_files.cmake).
#include <string_view>

namespace fenk {

std::string_view host_bridge_script();

}
