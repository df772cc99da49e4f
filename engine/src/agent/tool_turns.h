#pragma once
// The turns whose agent program may call the engine's tools right now, each under a secret made for that turn, and
// the MCP endpoint they call ("POST /mcp", Streamable HTTP). Without the secret of a running turn: refused.
#include "agent/mcp.h"
#include "base/result.h"
#include "http/router.h"
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace fenk::engine {

// Calls of reading tools answered at once: each may hold some tens of MiB while its answer is made and sent.
inline constexpr std::size_t reading_calls_at_once = 4;
// Bounds of what one "/mcp" request may hold, refused before anything of it is answered.
inline constexpr std::size_t mcp_list_members = 10000; // In one list or object of a message.
inline constexpr std::size_t mcp_values = 100000; // In a whole request.
inline constexpr std::size_t mcp_batch_messages = 16;
// A batch's answers past this size: the messages after them are not run.
inline constexpr std::size_t mcp_batch_answers = 16u << 20;

class ToolTurns {
public:
    // Holds a turn's tools open; closing (or destroying) it refuses the secret from then on.
    class Lease {
    public:
        Lease(ToolTurns& turns, std::string secret)
            : m_turns(&turns)
            , m_secret(std::move(secret))
        {
        }
        Lease(Lease&& other) noexcept
            : m_turns(std::exchange(other.m_turns, nullptr))
            , m_secret(std::move(other.m_secret))
        {
        }
        Lease(Lease const&) = delete;
        Lease& operator=(Lease const&) = delete;
        ~Lease() { close(); }
        std::string const& secret() const { return m_secret; }
        void close()
        {
            if (m_turns)
                std::exchange(m_turns, nullptr)->close(m_secret);
        }

    private:
        ToolTurns* m_turns;
        std::string m_secret;
    };

    // Error: "cannot make a secret: the random source failed".
    Result<Lease> open(std::shared_ptr<McpTools>);
    std::shared_ptr<McpTools> find(std::string_view secret) const;

    // A place among the calls of reading tools answered at once, over every turn, held while the answer lives; null
    // when none came free within `wait`. A reply keeps it until its last byte has gone out, so the answers the engine
    // holds stay bounded however many calls come at once and however slowly their callers read.
    std::shared_ptr<void const> reading_place(std::chrono::milliseconds wait);

private:
    void close(std::string const& secret);

    struct Places {
        std::mutex mutex;
        std::condition_variable freed;
        std::size_t free = reading_calls_at_once;
    };

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<McpTools>, std::less<>> m_open;
    std::shared_ptr<Places> m_places = std::make_shared<Places>();
};


inline constexpr std::string_view mcp_path = "/mcp";

void register_mcp_route(Router&, ToolTurns&);

}
