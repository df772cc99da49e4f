#pragma once
#include "app/config.h"

namespace fenk::engine {

// The whole life of the engine process after its configuration was read:
//
//   lock data folder ─▶ listen ─▶ handshake ─▶ warming (503 but /health, capabilities) ─▶ ready ─▶ stop
//
// Stops on SIGTERM, SIGINT, or when the parent process goes away. Returns the exit code: 0 after a clean stop,
// 1 when start-up or warm-up failed.
int run_engine(EngineConfig const&);

}
