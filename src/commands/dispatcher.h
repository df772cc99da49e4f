#pragma once
// Matches an invocation against the command table, reads its arguments and runs its body: synchronous commands at
// once on the calling (main) thread, the others on the worker pool. Every invocation gets exactly one reply.
#include "commands/command_args.h"
#include "contract/command.h"
#include <functional>
#include <span>
#include <string_view>

namespace fenk {

class Host;

enum class CommandKind { Sync, Async };

using CommandBody = std::function<CommandReply(CommandContext&, ArgumentReader const&)>;

struct CommandSpec {
    std::string_view name;
    CommandKind kind;
    CommandBody body; // Empty while the subsystem serving it is not built: the command answers "not found".
};

// The 38 commands the renderer may invoke, in their table order.
std::vector<CommandSpec> const& command_table();

class Dispatcher {
public:
    using Runner = std::function<void(std::function<void()>)>; // Where asynchronous bodies run.

    Dispatcher(Host&, ManagedState&, std::vector<CommandSpec> const& table, Runner async_runner);

    // Replies "Command <name> not found" for a name outside the table (or not served yet).
    void dispatch(Invocation);

private:
    CommandSpec const* find(std::string_view name) const;

    Host& m_host;
    ManagedState& m_state;
    std::vector<CommandSpec> const& m_table;
    Runner m_async_runner;
};

}
