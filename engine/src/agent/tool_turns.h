#pragma once
// The turns whose agent program may call the engine's tools right now, each under a secret made for that turn, and
// the MCP endpoint they call ("POST /mcp", Streamable HTTP). Without the secret of a running turn: refused.
#include "agent/mcp.h"
#include "base/result.h"
#include "http/router.h"
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace fenk::engine {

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

private:
    void close(std::string const& secret);

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<McpTools>, std::less<>> m_open;
};

inline constexpr std::string_view mcp_path = "/mcp";

void register_mcp_route(Router&, ToolTurns&);

}
