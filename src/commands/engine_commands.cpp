/*
 * Each function reads the supervisor once and converts what it gets to JSON: an empty optional
 * becomes null, and a restart always answers null at once.
 */
#include "commands/engine_commands.h"
#include "supervisor/supervisor.h"

namespace fenk {

nlohmann::json engine_connection(Supervisor& supervisor)
{
    if (auto info = supervisor.connection())
        return *info;
    return nullptr;
}

nlohmann::json engine_state(Supervisor& supervisor)
{
    if (auto status = supervisor.status())
        return *status;
    return nullptr;
}

nlohmann::json engine_restart(Supervisor& supervisor)
{
    supervisor.restart();
    return nullptr;
}

}
