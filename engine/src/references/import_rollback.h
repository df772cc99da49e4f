#pragma once
// The imports an earlier engine left unfinished (it was killed while importing) are removed in the background once
// the engine is ready, batch by batch: a large one never holds back readiness, and what was removed before another
// stop stays removed. An erase stops it (and removes what is left with everything else), as does the engine's end.
#include "db/erase_gate.h"
#include "references/store.h"
#include <string>
#include <thread>
#include <vector>

namespace fenk::engine {

class ImportRollback {
public:
    // `imports`: those unfinished when the engine started, read before any new import could begin.
    ImportRollback(ReferenceStore&, EraseGate&, std::vector<std::string> imports);

private:
    std::jthread m_thread; // Its end stops the rollback after the batch that runs, and waits for it.
};

}
