#pragma once
// One assistant turn's event stream from a running engine, read on its own thread block by block as the renderer
// splits it.
#include "http/bounded_json.h"
#include "running_engine.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace fenk::engine::testing {

using namespace std::chrono_literals;

// How long a wait for an event may take: far above what any machine needs, as a program may start slowly on a busy
// one. A test waits for the event itself, so this bound costs nothing when it comes.
constexpr std::chrono::milliseconds event_wait = 180s;

// One turn's stream, read on its own thread block by block as the renderer splits it.
class TurnStream {
public:
    TurnStream(int port, std::string const& conversation, nlohmann::json const& body)
        : m_client("127.0.0.1", port)
    {
        m_client.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(event_wait).count() + 60, 0);
        m_thread = std::thread([this, conversation, body] {
            httplib::Request request;
            request.method = "POST";
            request.path = "/v1/agent/sessions/" + conversation + "/messages";
            request.headers = { { "Authorization", std::string("Bearer ") + test_session_token },
                { "Origin", "fenk-app://localhost" }, { "Accept", "text/event-stream" },
                // As a browser asks: a compressed stream would hold back every event until the body ends.
                { "Accept-Encoding", "gzip, deflate, br" }, { "Content-Type", "application/json" } };
            request.body = body.dump();
            request.content_receiver = [this](char const* data, std::size_t length, std::uint64_t, std::uint64_t) {
                std::lock_guard lock(m_mutex);
                // Only the new bytes (and the one before them) are searched: a block of many MiB comes in many reads.
                auto const from = std::max(m_parsed, m_raw.empty() ? 0 : m_raw.size() - 1);
                m_raw.append(data, length);
                for (std::size_t end, at = from; (end = m_raw.find("\n\n", at)) != std::string::npos;
                     m_parsed = at = end + 2) {
                    auto const block = m_raw.substr(m_parsed, end - m_parsed);
                    // An event nested too deeply to copy fails the test rather than ending it.
                    if (block.starts_with("data: "))
                        m_envelopes.push_back(nested_too_deeply(block)
                                ? nlohmann::json { { "event", { { "kind", "nested-too-deeply" } } } }
                                : nlohmann::json::parse(block.substr(6)));
                }
                m_changed.notify_all();
                return !m_disconnect;
            };
            auto result = m_client.send(request);
            std::lock_guard lock(m_mutex);
            m_status = result ? result->status : -1;
            if (result && result->status != 200)
                m_raw = result->body;
            m_ended = true;
            m_changed.notify_all();
        });
    }
    ~TurnStream()
    {
        disconnect();
        m_thread.join();
    }

    // The first event of this kind, waiting for it up to `timeout`.
    nlohmann::json wait_for(std::string const& kind, std::chrono::milliseconds timeout = event_wait)
    {
        std::unique_lock lock(m_mutex);
        nlohmann::json found;
        m_changed.wait_for(lock, timeout, [&] {
            for (auto const& envelope : m_envelopes) {
                if (envelope["event"]["kind"] == kind) {
                    found = envelope["event"];
                    return true;
                }
            }
            return m_ended;
        });
        return found;
    }
    // Every envelope once the body ended (or `timeout` passed).
    std::vector<nlohmann::json> envelopes(std::chrono::milliseconds timeout = event_wait)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [&] { return m_ended; });
        return m_envelopes;
    }
    // The answer text streamed so far, without waiting for the end.
    std::string streamed_so_far()
    {
        std::lock_guard lock(m_mutex);
        std::string text;
        for (auto const& envelope : m_envelopes)
            if (envelope["event"]["kind"] == "stream-message")
                text += envelope["event"]["text"];
        return text;
    }
    std::vector<std::string> kinds(std::chrono::milliseconds timeout = event_wait)
    {
        std::vector<std::string> kinds;
        for (auto const& envelope : envelopes(timeout))
            kinds.push_back(envelope["event"]["kind"]);
        return kinds;
    }
    // The kind of the last event once the body ended (or `timeout` passed); "" when there was none.
    std::string last_kind(std::chrono::milliseconds timeout = event_wait)
    {
        auto const all = kinds(timeout);
        return all.empty() ? std::string() : all.back();
    }
    std::string raw()
    {
        envelopes();
        std::lock_guard lock(m_mutex);
        return m_raw;
    }
    int status()
    {
        envelopes();
        return m_status;
    }
    // Closes the connection as a reloaded page does; the reader stops at the next chunk.
    void disconnect()
    {
        m_disconnect = true;
        m_client.stop();
    }

private:
    httplib::Client m_client;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_raw;
    std::size_t m_parsed = 0;
    std::vector<nlohmann::json> m_envelopes;
    std::atomic<bool> m_disconnect { false };
    bool m_ended = false;
    int m_status = 0;
};

}
