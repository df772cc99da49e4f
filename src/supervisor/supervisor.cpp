#include "supervisor/supervisor.h"
#include "lib/channel.h"
#include "supervisor/real_effects.h"
#include "supervisor/supervisor_core.h"

namespace fenk {

namespace message = supervisor_message;

Supervisor::Supervisor(Host& host, SupervisorOptions options)
    : m_channel(std::make_shared<SupervisorChannel>(channel_capacity))
    , m_effects(std::make_unique<RealSupervisorEffects>(host, options, m_channel))
{
    m_actor = std::thread([channel = m_channel, effects = m_effects.get(), timings = options.timings] {
        SupervisorCore core(*effects, timings);
        while (auto next = channel->receive())
            core.handle(std::move(*next));
    });
}

Supervisor::~Supervisor()
{
    m_channel->close();
    m_actor.join();
    m_effects.reset();
}

bool Supervisor::send(SupervisorMessage message) { return m_channel->send(std::move(message)); }

void Supervisor::start()
{
    m_effects->run_aside([channel = m_channel] { channel->send(message::Start {}); });
}

void Supervisor::restart() { send(message::Restart {}); }

std::shared_future<void> Supervisor::shutdown()
{
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> finished = done->get_future().share();
    if (!send(message::Shutdown { [done] { done->set_value(); } }))
        done->set_value(); // The actor has ended: nothing is left to stop.
    return finished;
}

template <typename Answer, typename Query> static std::optional<Answer> ask(Supervisor& supervisor)
{
    auto answer = std::make_shared<std::promise<std::optional<Answer>>>();
    auto future = answer->get_future();
    if (!supervisor.send(Query { [answer](std::optional<Answer> value) { answer->set_value(std::move(value)); } }))
        return std::nullopt;
    try {
        return future.get();
    } catch (std::future_error const&) {
        return std::nullopt; // The actor ended without answering.
    }
}

std::optional<EngineInfo> Supervisor::connection() { return ask<EngineInfo, message::Connection>(*this); }

std::optional<EngineEndpoint> Supervisor::fs_connection() { return ask<EngineEndpoint, message::FsConnection>(*this); }

std::optional<EngineStatusEvent> Supervisor::status() { return ask<EngineStatusEvent, message::Status>(*this); }

}
