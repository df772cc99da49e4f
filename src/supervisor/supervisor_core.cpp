#include "supervisor/supervisor_core.h"
#include "base/engine_contract.h"
#include "supervisor/launch.h"
#include <limits>

namespace fenk {

namespace message = supervisor_message;

static std::string const not_found_text
    = "engine binary/uv not found — is uv on PATH (dev) or the engine bundled (prod)?";

static std::string code_text(std::optional<std::int32_t> code)
{
    return code ? "Some(" + std::to_string(*code) + ")" : "None";
}

std::string failure_message(std::size_t crash_count, std::string const& reason)
{
    auto contains = [&](std::string_view part) { return reason.find(part) != std::string::npos; };
    if (contains("not found") || contains("ENOENT"))
        return not_found_text;
    if (contains("never reported its port"))
        return "engine never reported its port";
    if (contains("rejected the session token"))
        return "engine rejected the session token";
    if (contains("engine MCP") || contains("cannot reach the engine"))
        return reason;
    if (contains("warm up"))
        return "engine kept failing to warm up — check the engine log";
    return "engine crashed repeatedly (" + std::to_string(crash_count) + " times in 3 min)";
}

std::vector<std::chrono::steady_clock::time_point> prune_crash_history(
    std::vector<std::chrono::steady_clock::time_point> times, std::chrono::steady_clock::time_point now,
    std::chrono::milliseconds window)
{
    std::erase_if(times, [&](auto time) { return now - time > window; });
    return times;
}

std::chrono::milliseconds backoff_ceiling(
    std::uint32_t attempt, std::chrono::milliseconds base, std::chrono::milliseconds cap)
{
    auto const limit = static_cast<std::uint64_t>(cap.count());
    std::uint64_t value = static_cast<std::uint64_t>(base.count());
    for (std::uint32_t i = 0; i < attempt && value < limit; ++i) {
        if (value > std::numeric_limits<std::uint64_t>::max() / 2)
            return cap;
        value *= 2;
    }
    return std::chrono::milliseconds(std::min(value, limit));
}

std::chrono::milliseconds next_probe_delay(std::chrono::milliseconds delay, std::chrono::milliseconds longest)
{
    return std::min(std::chrono::milliseconds(delay.count() * 3 / 2), longest);
}

void SupervisorCore::handle(SupervisorMessage message)
{
    std::visit([this](auto const& m) { on(m); }, message);
}

// Publishing.

void SupervisorCore::set_state(EngineState state)
{
    m_state = state;
    auto const status = public_status(state);
    if (!status)
        return;
    EngineStatusEvent event { std::string(*status), m_generation, std::nullopt };
    if (state == EngineState::Reconnecting || state == EngineState::Failed)
        event.reason = m_failure_reason;
    m_last_status = event;
    m_effects.emit_status(event);
}

void SupervisorCore::mark_ready(EngineEndpoint endpoint)
{
    m_connection = std::move(endpoint);
    m_restart_attempt = 0;
    m_health_failures = 0;
    m_restarts_since_ready = 0;
    m_failure_reason.reset();
    set_state(EngineState::Ready);
}

void SupervisorCore::fail(std::string reason)
{
    m_connection.reset();
    m_failure_reason = reason;
    set_state(EngineState::Failed);
    m_effects.log(LogLevel::Error, "[engine] entered failed state: " + reason);
}

bool SupervisorCore::is_settled() const
{
    return m_state == EngineState::Idle || m_state == EngineState::Failed || m_state == EngineState::Stopping;
}

EngineEndpoint SupervisorCore::current_endpoint() const
{
    return { m_base_url.value_or(""), m_session_token.value_or(""), m_fs_token };
}

// Queries.

void SupervisorCore::on(message::Connection const& query)
{
    if (!query.reply)
        return;
    if (!m_connection)
        return query.reply(std::nullopt);
    query.reply(
        EngineInfo { m_connection->base_url, m_connection->session_token, std::string(engine_state_name(m_state)) });
}

void SupervisorCore::on(message::FsConnection const& query)
{
    if (query.reply)
        query.reply(m_connection);
}

void SupervisorCore::on(message::Status const& query)
{
    if (query.reply)
        query.reply(m_last_status);
}

// Launch and attachment.

void SupervisorCore::on(message::Start const&)
{
    if (m_connection || m_state != EngineState::Idle)
        return;
    auto url = m_effects.environment("FENK_ENGINE_URL");
    auto token = m_effects.environment(engine_contract::session_token_variable);
    if (url && !url->empty() && token && !token->empty()) {
        m_stopping = false;
        m_external = true;
        ++m_generation;
        set_state(EngineState::Spawning);
        while (!url->empty() && url->back() == '/')
            url->pop_back();
        if (!is_loopback_engine_url(*url))
            return fail("FENK_ENGINE_URL must be an address on this machine (127.0.0.0/8, [::1] or localhost): the "
                        "engine's tokens are not sent elsewhere");
        m_base_url = *url;
        m_session_token = *token;
        m_fs_token = m_effects.environment(engine_contract::file_token_variable);
        set_state(EngineState::Starting);
        m_effects.probe_external(*url, *token, m_generation);
        return;
    }
    m_stopping = false;
    m_external = false;
    spawn_engine();
}

void SupervisorCore::spawn_engine()
{
    ++m_generation;
    auto const generation = m_generation;
    set_state(EngineState::Spawning);
    if (m_child) {
        m_effects.stop_engine(*m_child);
        m_effects.release_engine(*m_child);
        m_child.reset();
    }
    auto session_token = m_effects.random_token();
    auto fs_token = m_effects.random_token();
    m_base_url.reset();
    m_session_token = session_token;
    m_fs_token = fs_token;

    auto locations = m_effects.engine_locations();
    if (!locations)
        return fail("cannot resolve resource dir: " + locations.error().text);
    auto choice = choose_engine_program(*locations, [this](auto const& path) { return m_effects.exists(path); });
    if (auto const* missing = std::get_if<EngineMissing>(&choice)) {
        m_effects.log(LogLevel::Error,
            "[engine] bundled engine missing under " + missing->engine_folder.string()
                + " — this package was built without the engine; build the fenk-engine target, which stages "
                  "resources/engine");
        return fail("engine sidecar not bundled");
    }
    auto& plan = std::get<LaunchPlan>(choice);
    add_engine_environment(plan, !plan.arguments.empty(), *locations, session_token, fs_token,
        m_effects.environment(engine_contract::network_catalogs_variable));

    if (auto failure = m_effects.spawn_engine(plan, generation)) {
        auto const text = failure->not_found ? not_found_text : "engine failed to launch: " + failure->text;
        m_effects.log(LogLevel::Error, "[engine] failed to spawn: " + text);
        return on_crash(generation, text);
    }
    set_state(EngineState::Starting);
    m_child = generation;
    m_warmup_deadline = m_effects.now() + m_timings.warmup_limit;
    m_effects.send_after(m_timings.warmup_limit, message::WarmupTimeout { generation });
}

// Readiness and health.

void SupervisorCore::on(message::Handshake const& handshake)
{
    if (!is_current(handshake.generation))
        return;
    auto const base_url = "http://127.0.0.1:" + std::to_string(handshake.port);
    m_effects.log(LogLevel::Info, "[engine] handshake: serving at " + base_url);
    m_base_url = base_url;
    schedule_probe(handshake.generation, m_timings.first_probe_delay);
}

void SupervisorCore::schedule_probe(std::uint64_t generation, std::chrono::milliseconds delay)
{
    if (!is_current(generation) || !m_base_url)
        return;
    m_effects.probe_health(*m_base_url, generation, delay);
}

void SupervisorCore::on(message::ProbeDue const& due) { schedule_probe(due.generation, due.delay); }

void SupervisorCore::on(message::ProbeResult const& result)
{
    if (!is_current(result.generation) || is_settled())
        return;
    if (result.reachable && result.ready) {
        if (!validate_at_startup())
            return enter_ready();
        m_effects.validate_token(m_base_url.value_or(""), m_session_token.value_or(""), result.generation);
        return;
    }
    if (result.reachable && (m_state == EngineState::Spawning || m_state == EngineState::Starting))
        set_state(EngineState::Warming);
    if (m_warmup_deadline && m_effects.now() >= *m_warmup_deadline)
        return on_warmup_timeout(result.generation);
    auto const next = next_probe_delay(result.delay, m_timings.longest_probe_delay);
    m_effects.send_after(next, message::ProbeDue { result.generation, next });
}

void SupervisorCore::on(message::WarmupTimeout const& timeout) { on_warmup_timeout(timeout.generation); }

void SupervisorCore::on_warmup_timeout(std::uint64_t generation)
{
    if (!is_current(generation))
        return;
    if (m_state != EngineState::Spawning && m_state != EngineState::Starting && m_state != EngineState::Warming)
        return;
    if (m_base_url)
        return on_crash(generation, "engine kept failing to warm up — check the engine log");
    on_crash(generation, "engine never reported its port");
}

bool SupervisorCore::validate_at_startup()
{
    if (m_effects.environment("FENK_VALIDATE_ENGINE_AT_STARTUP") == "0")
        return false;
    return m_effects.environment("FENK_VALIDATE_TOKEN_AT_STARTUP") != "0";
}

void SupervisorCore::on(message::ValidationResult const& result)
{
    if (!is_current(result.generation) || is_settled())
        return;
    if (result.failure)
        return on_crash(result.generation, *result.failure);
    enter_ready();
}

void SupervisorCore::enter_ready()
{
    mark_ready(current_endpoint());
    m_health_failures = 0;
    ++m_health_tick;
    schedule_health_tick(m_generation, m_health_tick);
}

void SupervisorCore::schedule_health_tick(std::uint64_t generation, std::uint64_t tick)
{
    m_effects.send_after(m_timings.health_interval, message::HealthTick { generation, tick });
}

void SupervisorCore::on(message::HealthTick const& tick)
{
    if (!is_current(tick.generation) || tick.tick != m_health_tick || is_settled() || !m_base_url)
        return;
    m_effects.check_health(*m_base_url, tick.generation, tick.tick);
}

void SupervisorCore::on(message::HealthResult const& result)
{
    if (!is_current(result.generation) || result.tick != m_health_tick || is_settled())
        return;
    if (result.reachable) {
        m_health_failures = 0;
        if (result.ready && (m_state == EngineState::Degraded || m_state == EngineState::Reconnecting)) {
            mark_ready(current_endpoint());
        } else if (!result.ready && (m_state == EngineState::Ready || m_state == EngineState::Reconnecting)) {
            m_connection.reset();
            set_state(EngineState::Degraded);
        }
        return schedule_health_tick(result.generation, result.tick);
    }
    ++m_health_failures;
    if (m_health_failures < 3)
        return schedule_health_tick(result.generation, result.tick);
    if (m_external) {
        // An attached engine is never restarted by us, so keep watching for it to come back.
        if (m_state != EngineState::Reconnecting) {
            m_connection.reset();
            set_state(EngineState::Reconnecting);
        }
        return schedule_health_tick(result.generation, result.tick);
    }
    m_connection.reset();
    on_crash(result.generation, "engine stopped responding");
}

void SupervisorCore::on(message::ExternalProbeResult const& result)
{
    if (!is_current(result.generation) || is_settled())
        return;
    if (result.failure)
        return fail(*result.failure);
    mark_ready(current_endpoint());
    m_health_failures = 0;
    ++m_health_tick;
    schedule_health_tick(result.generation, m_health_tick);
}

// Restart policy and shutdown.

void SupervisorCore::on(message::Exited const& exited)
{
    if (!is_current(exited.generation)) {
        m_effects.log(LogLevel::Info,
            "[engine] superseded process (gen " + std::to_string(exited.generation) + ") exited with code "
                + code_text(exited.code) + "; ignored");
        return;
    }
    m_effects.log(LogLevel::Info, "[engine] process exited with code " + code_text(exited.code));
    if (m_child) {
        m_effects.release_engine(*m_child);
        m_child.reset();
    }
    if (m_stopping)
        return;
    m_connection.reset();
    on_crash(exited.generation,
        "engine crashed (exit " + (exited.code ? std::to_string(*exited.code) : std::string("null")) + ")");
}

void SupervisorCore::on_crash(std::uint64_t generation, std::string const& reason)
{
    if (!is_current(generation) || m_stopping)
        return;
    m_connection.reset();
    set_state(EngineState::Restarting);
    ++m_restarts_since_ready;
    auto const now = m_effects.now();
    m_crash_times.push_back(now);
    m_crash_times = prune_crash_history(std::move(m_crash_times), now, m_timings.crash_window);
    if (m_crash_times.size() >= 5 || m_restarts_since_ready >= 3)
        return fail(failure_message(m_crash_times.size(), reason));
    auto const ceiling = backoff_ceiling(m_restart_attempt, m_timings.backoff_base, m_timings.backoff_cap);
    auto const delay = std::chrono::milliseconds(
        static_cast<std::int64_t>(m_effects.random_unit() * static_cast<double>(ceiling.count())));
    ++m_restart_attempt;
    m_effects.send_after(delay, message::RestartDue { generation });
}

void SupervisorCore::on(message::RestartDue const& due)
{
    if (!is_current(due.generation) || m_stopping || m_state != EngineState::Restarting)
        return;
    spawn_engine();
}

void SupervisorCore::on(message::Restart const&)
{
    if (m_external)
        return;
    m_crash_times.clear();
    m_restarts_since_ready = 0;
    m_restart_attempt = 0;
    m_failure_reason.reset();
    m_stopping = false;
    spawn_engine();
}

void SupervisorCore::on(message::Shutdown const& shutdown)
{
    m_stopping = true;
    set_state(EngineState::Stopping);
    m_connection.reset();
    if (auto const child = std::exchange(m_child, std::nullopt)) {
        m_effects.stop_engine(*child);
        if (!m_effects.wait_for_exit(*child, m_timings.first_stop_wait)) {
            m_effects.stop_engine(*child);
            m_effects.wait_for_exit(*child, m_timings.second_stop_wait);
        }
        m_effects.release_engine(*child);
    }
    m_session_token.reset();
    m_fs_token.reset();
    set_state(EngineState::Idle);
    if (shutdown.reply)
        shutdown.reply();
}

}
