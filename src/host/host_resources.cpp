#include "host/host_resources.h"

extern "C" char const fenk_config_app_json[];
extern "C" char const fenk_config_capability_json[];
extern "C" char const fenk_host_bridge_js[];

namespace fenk {

std::string_view config_app_json() { return fenk_config_app_json; }
std::string_view config_capability_json() { return fenk_config_capability_json; }
std::string_view host_bridge_script() { return fenk_host_bridge_js; }

}
