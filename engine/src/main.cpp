#include "app/config.h"
#include "app/engine.h"
#include "log/log.h"

int main()
{
    using namespace fenk::engine;
    auto config = read_config(process_environment());
    if (!config) {
        log_line(config.error().text);
        return 2;
    }
    return run_engine(*config);
}
