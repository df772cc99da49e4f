/*
 * Exposes the two linked configuration texts as views, each ending at the first null character of
 * its array.
 */
#include "config/linked_config.h"

extern "C" char const fenk_config_app_json[];
extern "C" char const fenk_config_capability_json[];

namespace fenk {

std::string_view config_app_json() { return fenk_config_app_json; }
std::string_view config_capability_json() { return fenk_config_capability_json; }

}
