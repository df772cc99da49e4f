#pragma once
// The compile and history commands the engine's assistant tools use, so that an agent's build or saved version is
// the application's own: a Unix socket only this user can reach, one request a connection, each carrying the token
// the engine was given, answered through the same dispatcher the window's commands go through.
#include "base/result.h"
#include "base/unique_fd.h"
#include "contract/command.h"
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace fenk {

class ToolRelay {
public:
    using Dispatch = std::function<void(Invocation)>;

    // Listens on "<folder>/<name>-tools-<pid>.sock" and serves on a thread of its own until destroyed.
    static Result<std::unique_ptr<ToolRelay>> start(
        std::filesystem::path const& folder, std::string_view name, Dispatch dispatch);
    ~ToolRelay(); // Stops serving, waits for the requests being answered and removes the socket.
    ToolRelay(ToolRelay const&) = delete;
    ToolRelay& operator=(ToolRelay const&) = delete;

    std::filesystem::path const& socket() const { return m_socket; }
    std::string const& token() const { return m_shared->token; }

    // What a connection's own thread needs, which may outlive the relay by a moment.
    struct Shared {
        std::string token;
        Dispatch dispatch;
        std::atomic<bool> open { true };
    };

private:
    ToolRelay(std::filesystem::path socket, std::shared_ptr<Shared>, UniqueFd listening, UniqueFd wake_read,
        UniqueFd wake_write);
    void serve();

    std::filesystem::path m_socket;
    std::shared_ptr<Shared> m_shared;
    UniqueFd m_listening;
    UniqueFd m_wake_read;
    UniqueFd m_wake_write;
    std::thread m_thread;
};

// The reply the relay sends for a command's reply: {ok: value} or {error: text}. Bytes beside an answer (a compile's
// PDF) stay out: the engine's tools read only where it was written.
nlohmann::json relay_answer(CommandReply const&);

}
