/*
 * Routes each invocation to its table entry: unknown names get an error reply, Sync bodies run at
 * once on the caller, and the rest go to the async runner.
 */
#include "commands/dispatcher.h"
#include "host/host.h"

namespace fenk {

Dispatcher::Dispatcher(Host& host, ManagedState& state, std::vector<CommandSpec> const& table, Runner async_runner)
    : m_host(host)
    , m_state(state)
    , m_table(table)
    , m_async_runner(std::move(async_runner))
{
}

CommandSpec const* Dispatcher::find(std::string_view name) const
{
    // First match wins; a matching entry without a body counts as unknown.
    for (auto const& spec : m_table)
        if (spec.name == name)
            return spec.body ? &spec : nullptr;
    return nullptr;
}

void Dispatcher::dispatch(Invocation invocation)
{
    auto const* spec = find(invocation.command);
    if (!spec) {
        invocation.reply(Error { "Command " + invocation.command + " not found" });
        return;
    }
    // Moved into the closure so the invocation outlives dispatch when the runner defers it.
    auto run = [this, spec, invocation = std::move(invocation)]() mutable {
        CommandContext context { m_host, m_state, invocation.window_label };
        ArgumentReader arguments(spec->name, invocation.arguments, m_state);
        invocation.reply(spec->body(context, arguments));
    };
    if (spec->kind == CommandKind::Sync)
        run();
    else
        m_async_runner(std::move(run));
}

}
