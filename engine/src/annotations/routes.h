#pragma once
#include "annotations/store.h"
#include "http/router.h"
#include "manuscripts/store.h"
#include "references/store.h"

namespace fenk::engine {

// "/v1/papers/{paperId}/user-annotations" and "/v1/user-annotations/…": the user's highlights and notes.
void register_annotation_routes(Router&, AnnotationStore&);

// "/v1/papers/{paperId}/annotations", "/v1/manuscripts/{id}/annotations" and "/v1/annotations/proposals…": the
// assistant's proposed annotations, which need a language model this engine does not have.
void register_annotation_proposal_routes(Router&, ReferenceStore&, ManuscriptStore&);

}
