/*
 * Holds idle connections on a single epoll thread until each has a whole request head, then hands
 * it to `arrived`. Other threads post connections into a mutex-guarded inbox and write to an
 * eventfd, which wakes the loop. The loop then moves each posted connection into `m_held` and
 * registers it with epoll. Every held connection has one entry in the deadline set, ordered by
 * time. Readable connections collect bytes into `read_ahead`, connections in Send mode write
 * `unsent` as the socket takes it, and the loop closes whatever passes its deadline. Only the
 * inbox and the stop flag are shared between threads.
 */
#include "http/head_reader.h"
#include "base/os_error.h"
#include <algorithm>
#include <array>
#include <cerrno>
#include <linux/sockios.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace fenk::engine {

using Clock = std::chrono::steady_clock;

// Where a head ends in `bytes` (just past its blank line), searching from `from` less the three bytes a blank line
// may begin before it; npos while it has not ended.
static std::size_t head_end_after(std::string_view bytes, std::size_t from)
{
    // Steps back so that a blank line split across two reads is still found: after 10 bytes ending
    // "\r\n\r", the search restarts at index 7 and meets the '\n' at index 8 again.
    from = from > 3 ? from - 3 : 0;
    // Each '\n' is tried as the end of the last header line, and an LF or a CRLF right after it
    // ends the head.
    for (auto at = bytes.find('\n', from); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
        // The bounds checks treat a line end that is the last byte received as not yet closing the
        // head.
        if (at + 1 < bytes.size() && bytes[at + 1] == '\n')
            return at + 2;
        if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n')
            return at + 3;
    }
    return std::string_view::npos;
}

std::size_t head_length(std::string_view bytes) { return head_end_after(bytes, 0); }

bool head_complete(std::string_view bytes) { return head_length(bytes) != std::string_view::npos; }

class HeadReader::Loop {
public:
    Loop(HeadLimits limits, HeadArrived arrived, UniqueFd epoll, UniqueFd wake)
        : m_limits(limits)
        , m_arrived(std::move(arrived))
        , m_epoll(std::move(epoll))
        , m_wake(std::move(wake))
    {
        // The thread starts in the constructor body, after every member has been initialised, so
        // run() never sees a half-built Loop.
        m_thread = std::thread([this] { run(); });
    }
    // Stopping joins the thread, so it never outlives the members it uses.
    ~Loop() { stop(); }

    enum class Mode { Head, Drain, Send };

    // What another thread hands over; hold() turns it into a Held on the loop's thread.
    struct Incoming {
        std::unique_ptr<Connection> connection;
        Mode mode = Mode::Head;
        std::chrono::milliseconds pause {};
        Clock::time_point until {};
        AfterReply after = AfterReply::NextRequest;
    };

    void post(Incoming incoming)
    {
        {
            std::lock_guard lock(m_inbox_mutex);
            if (m_stopped)
                return; // The connection closes as it goes.
            m_inbox.push_back(std::move(incoming));
        }
        // Waking happens outside the lock, so the loop can take the inbox without waiting on the
        // poster.
        wake();
    }

    void stop()
    {
        {
            std::lock_guard lock(m_inbox_mutex);
            m_stopped = true;
        }
        wake();
        // The join is guarded by joinable(), so a second stop(), such as the destructor's after
        // HeadReader::stop, only wakes and returns.
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    struct Held {
        std::unique_ptr<Connection> connection;
        Mode mode = Mode::Head;
        bool begun = false; // A byte of the next request has come.
        std::size_t scanned = 0; // Bytes of the read-ahead already searched for the head's end.
        std::chrono::milliseconds pause {};
        Clock::time_point until {};
        Clock::time_point deadline {};
        AfterReply after = AfterReply::NextRequest;
        std::size_t sent = 0; // Of the connection's unsent bytes.
    };

    // Each write adds to the eventfd's counter, so several posts before the loop runs cost it a
    // single read.
    void wake()
    {
        std::uint64_t const one = 1;
        (void)!::write(m_wake.get(), &one, sizeof one);
    }

    void run()
    {
        // The wake descriptor sits in the same epoll set, so a post interrupts epoll_wait.
        epoll_event watch { .events = EPOLLIN, .data = { .fd = m_wake.get() } };
        ::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, m_wake.get(), &watch);
        std::array<epoll_event, 256> events;
        while (true) {
            // The loop waits at most a second, or until the earliest deadline rounded up: 250.3 ms
            // ahead gives 251, and a deadline already past gives 0.
            auto wait = std::chrono::milliseconds(1000);
            if (!m_deadlines.empty())
                wait = std::clamp(
                    std::chrono::ceil<std::chrono::milliseconds>(m_deadlines.begin()->first - Clock::now()),
                    std::chrono::milliseconds(0), wait);
            int const count = ::epoll_wait(m_epoll.get(), events.data(), events.size(), static_cast<int>(wait.count()));
            for (int i = 0; i < count; ++i) {
                // Reading the eventfd resets its counter, otherwise level-triggered epoll would
                // report it again at once.
                if (events[i].data.fd == m_wake.get()) {
                    std::uint64_t ignored;
                    (void)!::read(m_wake.get(), &ignored, sizeof ignored);
                    if (!take_inbox())
                        return;
                } else if (auto const found = m_held.find(events[i].data.fd); found != m_held.end()) {
                    if (found->second.mode == Mode::Send)
                        send_more(found->first);
                    else
                        receive(found->first);
                }
            }
            expire();
        }
    }

    // False once stopped: every connection held is closed then.
    bool take_inbox()
    {
        // The inbox is swapped out under the lock and handled outside it, so posters never wait on
        // epoll calls.
        std::vector<Incoming> incoming;
        {
            std::lock_guard lock(m_inbox_mutex);
            if (m_stopped) {
                // Connections still queued in the inbox are dropped along with the held ones.
                m_inbox.clear();
                m_held.clear();
                m_deadlines.clear();
                return false;
            }
            incoming.swap(m_inbox);
        }
        for (auto& item : incoming)
            hold(std::move(item));
        return true;
    }

    void hold(Incoming incoming)
    {
        auto const now = Clock::now();
        // The remaining fields are filled only once epoll has accepted the descriptor.
        Held held { .connection = std::move(incoming.connection), .mode = incoming.mode };
        if (held.mode == Mode::Head && head_complete(held.connection->read_ahead))
            return m_arrived(std::move(held.connection)); // A request that came right behind the last one.
        int const fd = held.connection->fd.get();
        // A connection sending its reply reads nothing meanwhile: the requests behind it wait their turn.
        epoll_event watch { .events = held.mode == Mode::Send ? EPOLLOUT : EPOLLIN | EPOLLRDHUP, .data = { .fd = fd } };
        // On failure, `held` goes out of scope and takes the connection with it.
        if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, fd, &watch) != 0)
            return;
        // Bytes already read mean the next request has begun, and since they were found not to
        // hold a whole head, the search resumes past them.
        held.begun = !held.connection->read_ahead.empty();
        held.scanned = held.connection->read_ahead.size();
        held.pause = incoming.pause;
        held.until = incoming.until;
        held.after = incoming.after;
        // For example, a drain with a 200 ms pause and `until` one second away gets the 200 ms
        // deadline.
        held.deadline = held.mode == Mode::Drain ? std::min(now + held.pause, held.until)
            : held.mode == Mode::Send            ? now + m_limits.send_timeout
            : held.begun                         ? now + m_limits.arrival
                                                 : now + m_limits.idle;
        // Every entry in `m_held` has exactly one matching pair in `m_deadlines`, and set_deadline
        // and release keep the two in step.
        m_deadlines.emplace(held.deadline, fd);
        m_held.emplace(fd, std::move(held));
        // Past the limit, the connection nearest its deadline goes: it was cut off soon anyway.
        while (m_held.size() > m_limits.waiting)
            release(m_deadlines.begin()->second);
    }

    // The old pair is erased before the deadline changes, because the set is keyed by that value.
    void set_deadline(Held& held, Clock::time_point deadline)
    {
        int const fd = held.connection->fd.get();
        m_deadlines.erase({ held.deadline, fd });
        held.deadline = deadline;
        m_deadlines.emplace(deadline, fd);
    }

    // No longer watched: closed when `held` goes, unless handed on first.
    std::unique_ptr<Connection> release(int fd)
    {
        auto const found = m_held.find(fd);
        if (found == m_held.end())
            return nullptr;
        ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, fd, nullptr);
        // The deadline pair is erased while `found` is still valid; erasing from the map
        // invalidates it.
        m_deadlines.erase({ found->second.deadline, fd });
        auto connection = std::move(found->second.connection);
        m_held.erase(found);
        return connection;
    }

    void receive(int fd)
    {
        auto const found = m_held.find(fd);
        if (found == m_held.end())
            return;
        auto& held = found->second;
        auto& bytes = held.connection->read_ahead;
        std::array<char, 16384> buffer;
        bool ended = false;
        bool got = false;
        // Reads until the socket has nothing more, reports end of stream, or fails.
        while (true) {
            auto const count = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                // EAGAIN means only that nothing more has come yet; zero or any other error ends
                // the connection.
                ended = count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                break;
            }
            got = true;
            // A draining connection keeps reading so that the peer's data is consumed, but the
            // bytes are not stored.
            if (held.mode == Mode::Drain)
                continue;
            bytes.append(buffer.data(), static_cast<std::size_t>(count));
            // Only the newly appended bytes are searched. A head that is whole, or already longer
            // than `longest_head`, leaves the loop before it is handed on.
            if (head_end_after(bytes, held.scanned) != std::string_view::npos || bytes.size() > m_limits.longest_head)
                return m_arrived(release(fd));
            held.scanned = bytes.size();
        }
        if (ended)
            return (void)release(fd);
        // A wake-up that brought no bytes leaves the deadline as it was.
        if (!got)
            return;
        auto const now = Clock::now();
        // Each arrival during a drain restarts the pause window, never beyond `until`. A head's
        // first byte moves it from the `idle` to the `arrival` deadline once; later bytes do not
        // extend it.
        if (held.mode == Mode::Drain)
            set_deadline(held, std::min(now + held.pause, held.until));
        else if (!held.begun) {
            held.begun = true;
            set_deadline(held, now + m_limits.arrival);
        }
    }

    // Writes what the peer takes in now; once all is out, the connection goes on as its reply said.
    void send_more(int fd)
    {
        // Only run() calls this, right after finding `fd` in `m_held`.
        auto& held = m_held.find(fd)->second;
        auto& unsent = held.connection->unsent;
        bool moved = false;
        while (held.sent < unsent.size()) {
            // MSG_NOSIGNAL makes a closed peer show up as an error instead of SIGPIPE.
            auto const count = ::send(fd, unsent.data() + held.sent, unsent.size() - held.sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (count <= 0)
                return (void)release(fd); // The peer is gone.
            held.sent += static_cast<std::size_t>(count);
            moved = true;
        }
        auto const now = Clock::now();
        // Done once the socket has sent it all on too (it signals so, as it takes more only then): the requests
        // behind wait until the peer has taken the reply in.
        int in_socket = 0;
        if (held.sent < unsent.size() || (::ioctl(fd, SIOCOUTQNSD, &in_socket) == 0 && in_socket > 0)) {
            // The deadline moves only when bytes went out, so a peer that stops reading is closed
            // `send_timeout` after the last progress.
            if (moved)
                set_deadline(held, now + m_limits.send_timeout);
            return;
        }
        // Swapping with an empty string frees the buffer's capacity, not just its contents.
        std::string().swap(unsent);
        held.sent = 0;
        // Lets go of what the reply kept alive, now that its last byte has gone out.
        held.connection->held_for_reply.reset();
        if (held.after == AfterReply::Close) {
            ::shutdown(fd, SHUT_WR);
            return (void)release(fd);
        }
        if (held.after == AfterReply::Drain) {
            ::shutdown(fd, SHUT_WR);
            held.mode = Mode::Drain;
            // The drain ends `arrival` after the reply, with the pause window inside it.
            held.until = now + m_limits.arrival;
            set_deadline(held, std::min(now + held.pause, held.until));
        } else {
            // Bytes read before the reply may already hold the next head.
            if (head_complete(held.connection->read_ahead))
                return m_arrived(release(fd));
            held.mode = Mode::Head;
            set_deadline(held, held.begun ? now + m_limits.arrival : now + m_limits.idle);
        }
        // The connection switches from watching for writability to watching for input. If epoll
        // refuses, the connection is closed.
        epoll_event watch { .events = EPOLLIN | EPOLLRDHUP, .data = { .fd = fd } };
        if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_MOD, fd, &watch) != 0)
            release(fd);
    }

    void expire()
    {
        auto const now = Clock::now();
        // The set is ordered by time, and release() erases the front pair, so each pass removes
        // the earliest expired connection.
        while (!m_deadlines.empty() && m_deadlines.begin()->first <= now)
            release(m_deadlines.begin()->second);
    }

    HeadLimits m_limits;
    HeadArrived m_arrived;
    UniqueFd m_epoll;
    UniqueFd m_wake;
    std::map<int, Held> m_held;
    // Pairs of time and descriptor keep two connections that share a deadline as distinct entries.
    std::set<std::pair<Clock::time_point, int>> m_deadlines;
    std::mutex m_inbox_mutex;
    std::vector<Incoming> m_inbox;
    bool m_stopped = false;
    std::thread m_thread;
};

Result<std::unique_ptr<HeadReader>> HeadReader::start(HeadLimits limits, HeadArrived arrived)
{
    // If either descriptor cannot be made, start fails and no thread is started.
    UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll)
        return os_error("cannot wait for connections", errno);
    // The eventfd is non-blocking, so a read in run() after another read has already emptied it
    // returns at once.
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake)
        return os_error("cannot wait for connections", errno);
    return std::unique_ptr<HeadReader>(
        new HeadReader(std::make_unique<Loop>(limits, std::move(arrived), std::move(epoll), std::move(wake))));
}

HeadReader::HeadReader(std::unique_ptr<Loop> loop)
    : m_loop(std::move(loop))
{
}

HeadReader::~HeadReader() = default;

void HeadReader::adopt(std::unique_ptr<Connection> connection)
{
    // Mode defaults to Head, so an adopted connection waits for its next head.
    m_loop->post({ .connection = std::move(connection) });
}

void HeadReader::drain(std::unique_ptr<Connection> connection, std::chrono::milliseconds pause,
    std::chrono::steady_clock::time_point until)
{
    m_loop->post({ .connection = std::move(connection), .mode = Loop::Mode::Drain, .pause = pause, .until = until });
}

void HeadReader::send_rest(std::unique_ptr<Connection> connection, AfterReply after, std::chrono::milliseconds pause)
{
    // `until` stays at its default here; send_more sets it when the connection goes on to drain.
    m_loop->post({ .connection = std::move(connection), .mode = Loop::Mode::Send, .pause = pause, .after = after });
}

void HeadReader::stop() { m_loop->stop(); }

}
