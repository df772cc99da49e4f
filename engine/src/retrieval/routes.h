#pragma once
#include "http/router.h"
#include "references/store.h"
#include "retrieval/store.h"

namespace fenk::engine {

// "/v1/retrieval/…": feedback on search results, and the evaluation of the evidence search on stored cases.
void register_retrieval_routes(Router&, RetrievalStore&, ReferenceStore&);

}
