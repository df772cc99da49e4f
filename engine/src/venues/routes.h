#pragma once
#include "http/router.h"
#include "venues/online_sources.h"
#include "venues/store.h"

namespace fenk::engine {

// "/v1/venues/search" (the catalogue, then OpenAlex sources when asked and allowed), "/v1/venues/facets" and
// "/v1/venues/{id}".
void register_venue_routes(Router&, VenueStore&, OnlineSources const&);

}
