/*
 * Hands out the linked-in bridge script as a view over its characters.
 */
#include "host/host_resources.h"

extern "C" char const fenk_host_bridge_js[];

namespace fenk {

std::string_view host_bridge_script() { return fenk_host_bridge_js; }

}
