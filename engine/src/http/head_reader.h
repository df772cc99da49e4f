#pragma once
// Connections wait here, all on one thread, until the head of their next request has arrived whole; only then does a
// handler thread take one. A peer that opens connections and sends nothing, or half a head, holds a descriptor and a
// few KiB each, never a thread: "/health" is answered whatever such peers do. A reader can also drain connections
// whose reply left the request's body unread, until the peer stops sending; and it writes out the replies a peer
// does not take in at once, so a peer that never reads holds no thread either.
//
//   adopted ──(head whole)──▶ handed to a thread ──(reply written, kept alive)──▶ adopted again
//      │                              └──(reply not taken in)──▶ sent from here ──(sent)──▶ adopted again
//      │                                                              └──(no way out for `send_timeout`)──▶ closed
//      │ ──(nothing for `idle`, or the head not whole `arrival` after its first byte)──▶ closed
//      └ ──(more connections waiting than `waiting`)──▶ the one nearest its deadline closed
#include "base/result.h"
#include "base/unique_fd.h"
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace fenk::engine {

struct Connection {
    explicit Connection(int fd)
        : fd(fd)
    {
    }
    UniqueFd fd;
    std::string read_ahead; // Bytes received and not yet taken by a request.
    std::size_t requests = 0; // Served on it so far.
    std::string unsent; // The end of a reply the peer has not taken in yet.
    std::shared_ptr<void const> held_for_reply; // What the reply keeps until its last byte is out.
    bool pipelined = false; // Its next request came before its last reply was out: the pipelined threads serve it.
};

// What becomes of a connection once the rest of its reply is out.
enum class AfterReply {
    NextRequest,
    Drain, // Its request's body stays unread: what the peer still sends is dropped, then it closes.
    Close,
};

struct HeadLimits {
    std::chrono::milliseconds idle; // Before a request's first byte.
    std::chrono::milliseconds arrival; // From a request's first byte to its head's end.
    std::size_t longest_head; // A head still open past this many bytes goes to a thread, which refuses it.
    std::size_t waiting; // Connections held at most; past it the one nearest its deadline is closed.
    std::chrono::milliseconds send_timeout = std::chrono::seconds(5); // A reply making no way out that long ends.
};

class HeadReader {
public:
    using HeadArrived = std::function<void(std::unique_ptr<Connection>)>;

    // `arrived` runs on the reader's thread and must only hand the connection on.
    static Result<std::unique_ptr<HeadReader>> start(HeadLimits, HeadArrived arrived);
    ~HeadReader(); // Stops, closing every connection it holds.

    // Waits for the connection's next head; from any thread. Once stopped, the connection is closed instead.
    void adopt(std::unique_ptr<Connection>);
    // Reads and drops what the peer still sends, until it stops, pauses for `pause` or `until` comes; then closes.
    void drain(
        std::unique_ptr<Connection>, std::chrono::milliseconds pause, std::chrono::steady_clock::time_point until);
    // Writes out the connection's `unsent` bytes as the peer takes them in; then `after`. A drain pauses for `pause`
    // at most and ends `arrival` after the reply.
    void send_rest(std::unique_ptr<Connection>, AfterReply after, std::chrono::milliseconds pause = {});
    void stop();

private:
    class Loop;
    explicit HeadReader(std::unique_ptr<Loop>);
    std::unique_ptr<Loop> m_loop;
};

// Whether `bytes` hold a whole request head: a blank line, CRLF or LF, ends it.
bool head_complete(std::string_view bytes);

// The length of the request head at the start of `bytes`, its blank line included; npos while it has not ended.
std::size_t head_length(std::string_view bytes);

}
