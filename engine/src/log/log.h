#pragma once
// The engine's log is its standard output, one UTF-8 line per record; the shell copies every line into its log
// file. So no line ever carries a token, a request body, file content or any other caller text.
#include <string_view>

namespace fenk::engine {

void log_line(std::string_view text);

// "WQ_ENGINE_HANDSHAKE {"port":N}", flushed at once: the shell waits for it on a block-buffered pipe.
void print_handshake(int port);

}
