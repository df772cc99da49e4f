#pragma once
#include "references/store.h"
#include <nlohmann/json.hpp>

namespace fenk::engine {

// An `EvidencePassage` as every route that answers passages sends it; its boxes are top-left page points.
nlohmann::json evidence_passage_json(EvidencePassage const&);

}
