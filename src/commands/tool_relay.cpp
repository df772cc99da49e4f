/*
 * Serves the relay's Unix socket. start makes a random 32-byte token, then binds and listens, and
 * the constructor launches serve on its own thread. serve waits on the listening socket and a
 * wake-up pipe, accepts only peers with the same user id and hands each connection to a detached
 * thread running answer. answer reads one line and checks the token, the allowed commands and the
 * open flag, then dispatches; the reply callback writes one JSON line back through relay_answer.
 * The destructor clears open, wakes serve through the pipe and joins it.
 */
#include "commands/tool_relay.h"
#include "base/engine_contract.h"
#include "base/hex.h"
#include "base/os_error.h"
#include "lib/log.h"
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fenk {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr char const* log_target = "fenk_desktop_lib";
// When read_request gives up on a line over 1 MiB, or on one that has not arrived within 10 s,
// answer then refuses the request.
constexpr std::size_t request_limit = 1u << 20;
constexpr auto request_deadline = 10s;

bool same_token(std::string_view given, std::string_view expected)
{
    // A length mismatch starts the difference at 1. Every byte of given is compared against
    // expected, wrapping by index, so the loop always runs over all of given instead of stopping
    // at the first differing byte.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i % expected.size()]);
    return difference == 0;
}

// One line from the peer, waiting at most until the deadline.
std::optional<std::string> read_request(int fd)
{
    auto const deadline = std::chrono::steady_clock::now() + request_deadline;
    std::string request;
    char buffer[16384];
    // Reading stops at the first newline, or once more than 1 MiB has piled up. Each poll waits
    // only for what is left of the 10 s, so the whole line shares one deadline. Bytes after the
    // newline are ignored.
    while (request.find('\n') == std::string::npos && request.size() <= request_limit) {
        auto const left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched { fd, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        auto const got = ::recv(fd, buffer, sizeof buffer, 0);
        // An interrupted recv is retried, while end of stream or a real error gives nullopt.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    if (request.find('\n') == std::string::npos)
        return std::nullopt;
    return request.substr(0, request.find('\n'));
}

void send_line(int fd, json const& answer)
{
    // Invalid UTF-8 in strings is replaced rather than thrown on, and MSG_NOSIGNAL stops a peer
    // that has hung up from raising SIGPIPE. Any send failure just abandons the rest of the line.
    auto const text = answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    for (std::size_t sent = 0; sent < text.size();) {
        auto const count = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        sent += static_cast<std::size_t>(count);
    }
}

}

json relay_answer(CommandReply const& reply)
{
    if (auto const* error = std::get_if<Error>(&reply))
        return { { "error", error->text } };
    // Bytes alone have no JSON to relay, so they come back as an error; for JsonWithBytes only the
    // JSON part is sent.
    if (std::holds_alternative<RawBytes>(reply))
        return { { "error", "the command answered bytes" } };
    if (auto const* with_bytes = std::get_if<JsonWithBytes>(&reply))
        return { { "ok", json(with_bytes->json) } };
    // An ordered_json answer is converted to plain json, whose objects keep their keys sorted
    // rather than in insertion order.
    auto const* ordered = std::get_if<nlohmann::ordered_json>(&reply);
    return { { "ok", ordered ? json(*ordered) : std::get<json>(reply) } };
}

Result<std::unique_ptr<ToolRelay>> ToolRelay::start(
    std::filesystem::path const& folder, std::string_view name, Dispatch dispatch)
{
    std::array<std::uint8_t, 32> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        return Error { "cannot make the tool relay's token" };
    // The process id in the name keeps two running instances that share a folder on separate
    // sockets.
    auto const socket = folder / (std::string(name) + "-tools-" + std::to_string(::getpid()) + ".sock");
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    auto const path = socket.string();
    // sun_path must hold the path plus its terminating zero, hence the >= test.
    if (path.size() >= sizeof address.sun_path)
        return Error { "cannot listen on " + path + ": the path is too long" };
    std::copy(path.begin(), path.end(), address.sun_path);
    UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listening)
        return os_error("cannot make the tool relay's socket", errno);
    ::unlink(path.c_str());
    // The unlink just before this removes a file left at this path, which bind would otherwise
    // refuse; the chmod after it limits the socket file to its owner.
    if (::bind(listening.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0)
        return os_error("cannot bind " + path, errno);
    ::chmod(path.c_str(), 0600);
    if (::listen(listening.get(), 16) != 0)
        return os_error("cannot listen on " + path, errno);
    // The pipe lets the destructor wake serve out of its blocking poll.
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0)
        return os_error("cannot make the tool relay's wake-up pipe", errno);
    auto shared = std::make_shared<Shared>();
    shared->token = hex_encode(bytes);
    shared->dispatch = std::move(dispatch);
    return std::unique_ptr<ToolRelay>(
        new ToolRelay(socket, std::move(shared), std::move(listening), UniqueFd(wake[0]), UniqueFd(wake[1])));
}

// m_thread is declared last, so every descriptor serve reads is already set when the new thread
// starts.
ToolRelay::ToolRelay(std::filesystem::path socket, std::shared_ptr<Shared> shared, UniqueFd listening,
    UniqueFd wake_read, UniqueFd wake_write)
    : m_socket(std::move(socket))
    , m_shared(std::move(shared))
    , m_listening(std::move(listening))
    , m_wake_read(std::move(wake_read))
    , m_wake_write(std::move(wake_write))
    , m_thread([this] { serve(); })
{
}

ToolRelay::~ToolRelay()
{
    // Clearing open first makes connections still being read answer "Fenk is closing" instead of
    // dispatching. The byte written to the pipe then ends serve, and join waits for it before the
    // socket file is removed.
    m_shared->open = false;
    char const stop = 1;
    [[maybe_unused]] auto written = ::write(m_wake_write.get(), &stop, 1);
    m_thread.join();
    ::unlink(m_socket.c_str());
}

static void answer(std::shared_ptr<ToolRelay::Shared> const& shared, UniqueFd connection)
{
    auto const line = read_request(connection.get());
    // An unreadable or unparsable line becomes a null value, which fails the object check and gets
    // the same refusal as a wrong token.
    auto const request = line ? json::parse(*line, nullptr, false) : json();
    if (!request.is_object() || !request.contains("token") || !request["token"].is_string()
        || !same_token(request["token"].get<std::string>(), shared->token)) {
        send_line(connection.get(), { { "error", "the request was refused" } });
        return;
    }
    // A missing command becomes the empty string, which is not in the list and gets the
    // not-available answer. The token is checked before the list, so a caller without it gets only
    // the refusal.
    auto const command = request.value("command", "");
    auto const allowed = std::ranges::find(engine_contract::host_tool_commands, command);
    if (allowed == std::end(engine_contract::host_tool_commands)) {
        send_line(connection.get(), { { "error", "Command " + command + " is not available to the assistant" } });
        return;
    }
    if (!shared->open) {
        send_line(connection.get(), { { "error", "Fenk is closing" } });
        return;
    }
    log_info(log_target, "[tools] the assistant runs " + command);
    // The connection moves into a shared_ptr owned by the reply callback. It stays open until the
    // callback's last copy is gone, even when the body replies from another thread after answer
    // has returned.
    auto held = std::make_shared<UniqueFd>(std::move(connection));
    // Missing args become an empty object, and every relayed invocation is labelled with the main
    // window.
    shared->dispatch(Invocation {
        .command = command,
        .arguments = request.value("args", json::object()),
        .window_label = "main",
        .reply = [held](CommandReply reply) { send_line(held->get(), relay_answer(reply)); },
    });
}

void ToolRelay::serve()
{
    while (true) {
        pollfd watched[2] = { { m_listening.get(), POLLIN, 0 }, { m_wake_read.get(), POLLIN, 0 } };
        // An interrupted poll loops again; any other poll error ends serving.
        if (::poll(watched, 2, -1) < 0 && errno != EINTR)
            return;
        // Any event on the wake-up pipe, even an error, ends the loop.
        if (watched[1].revents)
            return;
        if (!(watched[0].revents & POLLIN))
            continue;
        UniqueFd connection(::accept4(m_listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection)
            continue;
        ucred credentials {};
        socklen_t length = sizeof credentials;
        // A peer under another user id, or one whose credentials cannot be read, is closed without
        // a reply when connection leaves scope.
        if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
            || credentials.uid != ::getuid())
            continue;
        // Read on a thread of its own: a slow peer holds nobody else up.
        std::thread([shared = m_shared, connection = std::move(connection)]() mutable {
            answer(shared, std::move(connection));
        }).detach();
    }
}

}
