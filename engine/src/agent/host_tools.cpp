#include "agent/host_tools.h"
#include "base/engine_contract.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include "http/bounded_json.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fenk::engine {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A reply larger than this is not a reply of ours.
static constexpr std::size_t reply_limit = 64u << 20;

std::optional<HostTools> HostTools::from_environment()
{
    char const* socket = std::getenv(engine_contract::host_tools_socket_variable);
    char const* token = std::getenv(engine_contract::host_tools_token_variable);
    if (!socket || !*socket || !token || !*token)
        return std::nullopt;
    return HostTools(socket, token);
}

static Error unreachable(std::string const& why) { return Error { "the Fenk window could not be reached: " + why }; }

static bool wait_for(int fd, short events, Clock::time_point deadline)
{
    while (true) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd watched { fd, events, 0 };
        int const ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

Result<json> HostTools::invoke(
    std::string const& command, json const& arguments, std::chrono::milliseconds deadline_after) const
{
    auto const deadline = Clock::now() + deadline_after;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    auto const path = m_socket.string();
    if (path.size() >= sizeof address.sun_path)
        return unreachable("the socket path is too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return unreachable(os_error_text(errno));
    if (::connect(fd.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0)
        return unreachable(os_error_text(errno));

    auto const request = json { { "token", m_token }, { "command", command }, { "args", arguments } }.dump(
                             -1, ' ', false, json::error_handler_t::replace)
        + "\n";
    for (std::size_t sent = 0; sent < request.size();) {
        if (!wait_for(fd.get(), POLLOUT, deadline))
            return unreachable("it did not take the request in time");
        auto const count = ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno != EINTR)
            return unreachable(os_error_text(errno));
        sent += count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    std::string reply;
    char buffer[65536];
    while (reply.find('\n') == std::string::npos) {
        if (!wait_for(fd.get(), POLLIN, deadline))
            return unreachable("it did not answer in time");
        auto const count = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return unreachable(os_error_text(errno));
        if (count == 0)
            break;
        reply.append(buffer, static_cast<std::size_t>(count));
        if (reply.size() > reply_limit)
            return unreachable("its answer was too large");
    }
    auto const answer = parse_bounded_json(std::string_view(reply).substr(0, reply.find('\n')));
    if (!answer.is_object())
        return unreachable("its answer was not understood");
    if (auto const error = answer.find("error"); error != answer.end() && error->is_string())
        return Error { error->get<std::string>() };
    if (auto const ok = answer.find("ok"); ok != answer.end())
        return *ok;
    return unreachable("its answer was not understood");
}

}
