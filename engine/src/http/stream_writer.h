#pragma once
// The writer of a streamed reply over the server library's chunk sink. The library cannot tell a closed client from
// a quiet one without writing, so the connection's socket, handed over by the server's connection loop, is asked
// directly.
#include "http/reply.h"
#include <functional>

namespace fenk::engine {

// Whether the peer of this socket shut down its sending side or the connection failed; never blocks.
bool peer_closed(int socket);

class ChunkStreamWriter final : public StreamWriter {
public:
    using WriteChunk = std::function<bool(char const*, std::size_t)>;
    ChunkStreamWriter(WriteChunk write, int socket)
        : m_write(std::move(write))
        , m_socket(socket)
    {
    }

    bool write(std::string_view bytes) override;
    bool client_gone() override;

private:
    WriteChunk m_write;
    int m_socket;
    bool m_gone = false;
};

}
