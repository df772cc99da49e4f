#include "lib/worker_pool.h"
#include "lib/log.h"
#include <algorithm>

namespace fenk {

static void log_failure(std::string const& text) { log_error("fenk_desktop_lib", "[runtime] task failed: " + text); }

WorkerPool& worker_pool()
{
    // Command bodies wait: for the engine to be ready, for git, TeX, a dialog, a translation, the version lock. Each
    // waits on a thread of its own, so any number may run at once; the limit only guards against a runaway.
    static WorkerPool pool({ .base = std::max(16u, std::thread::hardware_concurrency()), .limit = 1024 }, log_failure);
    return pool;
}

WorkerPool& blocking_pool()
{
    static WorkerPool pool({ .base = 8, .limit = 64 }, log_failure);
    return pool;
}

}
