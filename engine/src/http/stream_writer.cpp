#include "http/stream_writer.h"
#include <algorithm>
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
    // The library copies each chunk to frame it: a large write goes as chunks of a bounded size.
    constexpr std::size_t largest_chunk = 1u << 20;
    for (std::size_t at = 0; !m_gone && at < bytes.size(); at += largest_chunk)
        if (!m_write(bytes.data() + at, std::min(largest_chunk, bytes.size() - at)))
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
