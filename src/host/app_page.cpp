/*
 * Accepts the app origin alone, or followed by a path starting with a slash, so a longer origin
 * that only shares its prefix is no app page.
 */
#include "host/app_page.h"

namespace fenk {

bool is_app_page(std::string_view uri)
{
    return uri == app_origin || (uri.starts_with(app_origin) && uri.substr(app_origin.size()).starts_with('/'));
}

}
