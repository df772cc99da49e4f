#pragma once
#include "references/store.h"
#include <nlohmann/json.hpp>

namespace fenk::engine {

// An `EngineJob` as every route that answers a job sends it: all its keys, null where empty.
nlohmann::json job_json(Job const&);

}
