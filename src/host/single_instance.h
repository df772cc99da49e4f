#pragma once
// One running instance per user: the first launch holds a lock file and listens on a Unix socket beside it, both
// in the runtime folder; a later launch finds the lock taken, knocks on the socket and ends. (GTK's own
// uniqueness needs a D-Bus session bus and quietly gives up without one.)
#include "base/result.h"
#include "base/unique_fd.h"
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace fenk {

class SingleInstance {
public:
    // The instance when this is the first launch; nothing when another instance runs (and was told of this launch).
    static Result<std::optional<SingleInstance>> acquire(std::filesystem::path const& runtime_folder,
        std::string_view identifier, std::chrono::milliseconds knock_timeout = std::chrono::milliseconds(3000));

    int listen_fd() const { return m_socket.get(); }
    // Takes one pending knock; true when it came from a process of this user.
    bool accept_knock();

private:
    SingleInstance(UniqueFd lock, UniqueFd socket)
        : m_lock(std::move(lock))
        , m_socket(std::move(socket))
    {
    }
    UniqueFd m_lock;
    UniqueFd m_socket;
};

}
