#pragma once
// The program's life: build the configuration on a large-stack thread, assemble the host, run the setup hook
// when the loop is ready, dispatch commands, and on exit end the running LaTeX builds and stop the engine within
// a bounded wait.
#include "base/result.h"
#include "supervisor/effects.h"
#include <chrono>
#include <functional>
#include <future>
#include <optional>

namespace fenk {

class Host;
class ManagedState;

constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;
constexpr int context_failure_exit_status = 101;
constexpr std::chrono::seconds exit_bound { 8 };

// Never returns while the event loop runs; answers the process's exit status.
int run(int argc, char** argv);

// Calls `stop` and waits for the future it gives, `bound` at most in all: a `stop` that itself blocks (a full
// channel to an actor that no longer answers) is left behind on a thread of its own.
void await_within(std::function<std::shared_future<void>()> stop, std::chrono::steady_clock::duration bound);

// Menu, open roots, dropped paths, quit guard, supervisor, TeX warm-up. Fails only when the menu cannot be built
// or set. `host_tools`: where engines reach the shell's compile and history commands for the assistant.
Result<void> setup_app(Host&, ManagedState&, std::optional<HostToolsAddress> host_tools = std::nullopt);

}
