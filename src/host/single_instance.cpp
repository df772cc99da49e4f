/*
 * Keeps one running instance per identifier with a lock file and a Unix socket side by side in a
 * folder. acquire takes an exclusive, non-blocking flock; the holder binds and listens on the
 * socket, while a later launch that finds the lock taken connects, sends a short knock and reports
 * that it is not the first. The first instance calls accept_knock to take pending knocks one at a
 * time, and holds the lock descriptor for as long as it lives.
 */
#include "host/single_instance.h"
#include "base/os_error.h"
#include "lib/log.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fenk {

namespace {

Result<sockaddr_un> socket_address(std::filesystem::path const& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path exactly its size is already too long.
    if (path.native().size() >= sizeof address.sun_path)
        return Error { "socket path is too long: " + path.string() };
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

bool knock(sockaddr_un const& address)
{
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0 || ::connect(fd.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0)
        return false;
    // The running instance ignores what a second launch asks for; it only comes to the front.
    char const message[] = "focus\n";
    // Sends the text without its NUL; MSG_NOSIGNAL turns a peer that has closed into an error
    // instead of SIGPIPE.
    return ::send(fd.get(), message, sizeof message - 1, MSG_NOSIGNAL) >= 0;
}

}

Result<std::optional<SingleInstance>> SingleInstance::acquire(
    std::filesystem::path const& folder, std::string_view identifier, std::chrono::milliseconds knock_timeout)
{
    auto const lock_path = folder / (std::string(identifier) + ".lock");
    auto const address = socket_address(folder / (std::string(identifier) + ".sock"));
    if (!address)
        return address.error();

    // O_NOFOLLOW refuses a lock path that is a symbolic link.
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0)
        return os_error("cannot open " + lock_path.string(), errno);
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return os_error("cannot lock " + lock_path.string(), errno);
        // The first instance may hold the lock but not listen yet: knock until it answers or time runs out.
        auto const deadline = std::chrono::steady_clock::now() + knock_timeout;
        // Retries every 50 ms until the deadline; answered or not, the result is an empty
        // optional, meaning this launch is not the first.
        while (!knock(address.value())) {
            if (std::chrono::steady_clock::now() >= deadline) {
                log_warn("fenk_desktop_lib::host", "[host] another instance holds the lock but did not answer");
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::optional<SingleInstance>();
    }

    // Holding the lock, any socket file left is stale.
    ::unlink(address->sun_path);
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0)
        return os_error("cannot create the instance socket", errno);
    // The runtime folder is private to this user, so the socket needs no mode of its own.
    if (::bind(socket.get(), reinterpret_cast<sockaddr const*>(&address.value()), sizeof(sockaddr_un)) != 0)
        return os_error(std::string("cannot bind ") + address->sun_path, errno);
    if (::listen(socket.get(), 8) != 0)
        return os_error(std::string("cannot listen on ") + address->sun_path, errno);
    return std::optional(SingleInstance(std::move(lock), std::move(socket)));
}

bool SingleInstance::accept_knock()
{
    // The socket is non-blocking, so with no knock pending accept fails at once and the answer is
    // false.
    UniqueFd peer(::accept4(m_socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.get() < 0)
        return false;
    ucred credentials {};
    socklen_t length = sizeof credentials;
    // Only a peer running as the same user counts; another user's connection is dropped with
    // false. The knock's message itself is never read.
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.uid != ::getuid())
        return false;
    return true;
}

}
