#include "http/stream_writer.h"
#include <poll.h>

namespace fenk::engine {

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
