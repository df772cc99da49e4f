#include "http/stream_writer.h"
#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace fenk::engine {

static int port_of(sockaddr_storage const& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in const&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 const&>(address).sin6_port);
    return -1;
}

int find_connection_socket(int local_port, int remote_port)
{
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (...) {
            continue;
        }
        struct stat status { };
        if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
            continue;
        sockaddr_storage local {}, peer {};
        socklen_t local_size = sizeof local, peer_size = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0
            || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0)
            continue;
        if (port_of(local) == local_port && port_of(peer) == remote_port)
            return fd;
    }
    return -1;
}

bool peer_closed(int socket)
{
    pollfd watched { socket, POLLRDHUP, 0 };
    if (::poll(&watched, 1, 0) <= 0)
        return false;
    return (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool ChunkStreamWriter::write(std::string_view bytes)
{
    if (m_gone)
        return false;
    if (!m_write(bytes.data(), bytes.size()))
        m_gone = true;
    return !m_gone;
}

bool ChunkStreamWriter::client_gone()
{
    if (!m_gone && m_socket >= 0 && peer_closed(m_socket))
        m_gone = true;
    return m_gone;
}

}
