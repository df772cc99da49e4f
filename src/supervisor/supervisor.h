#pragma once
// The managed handle of the engine supervisor: the sending side of its channel of 256 messages, the actor thread
// that owns `SupervisorCore`, and the real effects (the engine process in its own group, its exit monitor and
// output reader, probes over loopback HTTP, one timer thread).
#include "supervisor/effects.h"
#include "supervisor/engine_state.h"
#include "supervisor/messages.h"
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace fenk {

class Host;
class RealSupervisorEffects;
template <typename T> class Channel;

struct SupervisorOptions {
    SupervisorTimings timings;
    // An engine executable to try before <resources>/engine, for tests; by default only the bundled engine runs.
    std::optional<std::filesystem::path> engine_path;
    std::optional<HostToolsAddress> host_tools; // Handed to every engine launched.
};

class Supervisor {
public:
    static constexpr std::size_t channel_capacity = 256;

    explicit Supervisor(Host&, SupervisorOptions = {});
    ~Supervisor(); // Ends the actor and kills any engine still running.
    Supervisor(Supervisor const&) = delete;
    Supervisor& operator=(Supervisor const&) = delete;

    // Launches the engine, or attaches to the one the environment names, in the background.
    void start();
    // Ready once the engine is stopped (at most about 5.5 s) or the actor is gone; the exit path bounds its wait.
    std::shared_future<void> shutdown();
    // Asks for a new launch with cleared counters; ignored while attached to an engine we did not launch.
    void restart();

    std::optional<EngineInfo> connection();
    std::optional<EngineEndpoint> fs_connection();
    std::optional<EngineStatusEvent> status();

    // False once the actor has ended; the message is dropped.
    bool send(SupervisorMessage);

private:
    std::shared_ptr<Channel<SupervisorMessage>> m_channel;
    std::unique_ptr<RealSupervisorEffects> m_effects;
    std::thread m_actor;
};

}
