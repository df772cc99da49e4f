#pragma once
#include "annotations/store.h"
#include "http/router.h"

namespace fenk::engine {

// "/v1/papers/{paperId}/user-annotations" and "/v1/user-annotations/…": the user's highlights and notes.
void register_annotation_routes(Router&, AnnotationStore&);

}
