#pragma once
// The renderer's three ways to the supervisor. None fails: no engine, no status or an ended supervisor is null.
#include <nlohmann/json.hpp>

namespace fenk {

class Supervisor;

// EngineInfo {baseUrl, token, state} while the engine is usable, else null.
nlohmann::json engine_connection(Supervisor&);
// The last published EngineStatusEvent, or null before the first.
nlohmann::json engine_state(Supervisor&);
// Hands the restart over and returns null at once; progress shows through engine:status.
nlohmann::json engine_restart(Supervisor&);

}
