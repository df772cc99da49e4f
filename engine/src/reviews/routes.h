#pragma once
#include "http/router.h"
#include "references/store.h"
#include "reviews/store.h"

namespace fenk::engine {

// "/v1/reviews" and "/v1/reviews/{id}": list, create, update and remove reviews; attach, list and detach their
// papers; ask a question of the passages of those papers only.
void register_review_routes(Router&, ReviewStore&, ReferenceStore&);

}
