// Prints how the real engine answers under load: the latency of a small GET and of a library search, alone and
// while 32 clients keep reading and writing, "/health" while thousands of connections are held open without a whole
// request head or send a body to "/mcp" byte by byte without a secret, how much memory the engine holds after hostile
// and large bodies, and whether the user's own imports go through beside 256 such bodies.
// Usage: load_bench [seconds of load, default 10] [pipelining: only the clients that never read]. Figures depend on
// the machine: run it on a quiet one.
#include "../tests/running_engine.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace fenk::engine::testing;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

constexpr int papers = 10000;
constexpr int clients = 32;

std::string const bearer = std::string("Bearer ") + test_session_token;

// Papers with a shared vocabulary, so that searches match many of them.
std::string ris_library()
{
    static constexpr char const* words[] = { "neural", "retrieval", "graph", "protein", "quantum", "language",
        "vision", "causal", "sparse", "robust", "federated", "diffusion" };
    std::string text;
    for (int index = 0; index < papers; ++index) {
        text += "TY  - JOUR\nTI  - " + std::string(words[index % 12]) + " models of " + words[(index / 12) % 12]
            + " data, study " + std::to_string(index) + "\nAU  - Author" + std::to_string(index % 700) + ", Ann\nPY  - "
            + std::to_string(1990 + index % 35) + "\nJO  - Journal " + std::to_string(index % 40) + "\nAB  - We study "
            + words[(index / 7) % 12] + " and " + words[(index / 3) % 12] + ".\nER  - \n\n";
    }
    return text;
}

struct Latencies {
    std::mutex mutex;
    std::vector<double> milliseconds;
    void add(double value)
    {
        std::lock_guard lock(mutex);
        milliseconds.push_back(value);
    }
    std::string summary()
    {
        std::lock_guard lock(mutex);
        if (milliseconds.empty())
            return "no requests";
        std::sort(milliseconds.begin(), milliseconds.end());
        auto const at = [&](double share) {
            return milliseconds[std::min(milliseconds.size() - 1, static_cast<std::size_t>(share * milliseconds.size()))];
        };
        char text[160];
        std::snprintf(text, sizeof text, "p50 %.2f ms, p99 %.2f ms, max %.1f ms (%zu requests)", at(0.5), at(0.99),
            milliseconds.back(), milliseconds.size());
        return text;
    }
};

double timed(auto&& request)
{
    auto const start = Clock::now();
    auto const reply = request();
    if (!reply || reply->status >= 300) {
        std::fprintf(stderr, "request failed after %.0f ms: %s\n",
            std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
            reply ? (std::to_string(reply->status) + " " + reply->body).c_str()
                  : httplib::to_string(reply.error()).c_str());
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A RIS file of about `bytes` whose records carry long abstracts, its titles marked with `mark`.
std::string ris_of_size(std::size_t bytes, int mark)
{
    std::string text;
    for (int index = 0; text.size() < bytes; ++index)
        text += "TY  - JOUR\nTI  - Import " + std::to_string(mark) + " work " + std::to_string(index)
            + "\nAU  - Writer, Ann\nPY  - 2021\nAB  - " + std::string(9000, 'a') + "\nER  - \n\n";
    return text;
}

std::size_t open_descriptors(pid_t pid)
{
    std::size_t count = 0;
    for ([[maybe_unused]] auto const& entry :
        std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++count;
    return count;
}

std::int64_t resident_kib(pid_t pid, std::string const& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stoll(line.substr(field.size() + 1));
    return -1;
}

int connect_to(int port)
{
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the head of a POST that announces `length` bytes, then as much of the body as the engine takes.
void post_huge_body(int port, std::size_t length, bool with_token, std::string const& path = "/v1/agent/sessions")
{
    int const fd = connect_to(port);
    if (fd < 0)
        return;
    std::string head = "POST " + path
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
          "Content-Length: "
        + std::to_string(length) + "\r\n" + (with_token ? "Authorization: " + bearer + "\r\n" : "") + "\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    // A JSON object whose one text is as long as the body: it parses, and the route refuses the id as too long.
    std::string const opening = R"({"conversationId":")";
    std::string chunk(1 << 20, 'x');
    std::size_t sent = 0;
    ::send(fd, opening.data(), opening.size(), MSG_NOSIGNAL);
    sent += opening.size();
    while (sent + 2 < length) {
        auto const size = std::min(chunk.size(), length - 2 - sent);
        auto const count = ::send(fd, chunk.data(), size, MSG_NOSIGNAL);
        if (count <= 0)
            break;
        sent += static_cast<std::size_t>(count);
    }
    ::send(fd, "\"}", 2, MSG_NOSIGNAL);
    char reply[512];
    (void)::recv(fd, reply, sizeof reply, 0);
    ::close(fd);
}

// "/health" probed as the supervisor probes it (a fresh connection each time) and on one kept-alive connection.
struct HealthProbes {
    std::string fresh, kept_alive;
};
// Probes 200 times, some six seconds in all (shorter than a refused body is drained at most, however slowly it comes),
// or until `until`.
HealthProbes probe_health(int port, std::optional<Clock::time_point> until = std::nullopt)
{
    Latencies fresh, kept;
    httplib::Client once("127.0.0.1", port), kept_client("127.0.0.1", port);
    kept_client.set_keep_alive(true);
    for (auto* client : { &once, &kept_client })
        client->set_read_timeout(4, 0);
    for (int i = 0; until ? Clock::now() < *until : i < 200; ++i) {
        for (auto* client : { &once, &kept_client }) {
            auto const start = Clock::now();
            auto const reply = client->Get("/health");
            (client == &once ? fresh : kept)
                .add(reply ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : 4000.0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return HealthProbes { fresh.summary(), kept.summary() };
}

void pipelining_clients(RunningEngine& engine)
{
    // Clients that pipeline 1,000 "/health" requests each and never read a reply, with a small receive buffer,
    // closed and opened again every 6 s, as a stuck local program would.
    auto const open_never_reading = [&] {
        int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int const size = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(engine.port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        std::string requests;
        for (int i = 0; i < 1000; ++i)
            requests += "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        (void)::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return fd;
    };
    std::vector<int> never_reading;
    auto const reopen_never_reading = [&] {
        for (int fd : never_reading)
            ::close(fd);
        never_reading.clear();
        while (never_reading.size() < 1100)
            if (int const fd = open_never_reading(); fd >= 0)
                never_reading.push_back(fd);
    };
    // Each window of probes begins as the clients (re)connect, so that it holds the burst of their first requests
    // and, 5 s on, the send time-out that ends them all at once.
    constexpr auto cycle = std::chrono::seconds(6);
    auto const start = Clock::now();
    std::thread cycler([&] {
        reopen_never_reading();
        std::this_thread::sleep_until(start + cycle);
        reopen_never_reading();
    });
    auto const beside_never_reading = probe_health(engine.port, start + cycle);
    auto const beside_never_reading_again = probe_health(engine.port, start + 2 * cycle);
    cycler.join();
    for (int fd : never_reading)
        ::close(fd);
    std::printf(
        "\"/health\" beside %zu connections that pipeline 1,000 \"/health\" each and read nothing, opened "
        "again every 6 s, in the 6 s from each opening (goal: p99 at most 10 ms):\n  fresh connection: %s, then "
        "%s\n  kept alive:       %s, then %s\n",
        never_reading.size(), beside_never_reading.fresh.c_str(), beside_never_reading_again.fresh.c_str(),
        beside_never_reading.kept_alive.c_str(), beside_never_reading_again.kept_alive.c_str());
}

}

int main(int argc, char** argv)
{
    auto const load_time = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 10);
    TemporaryFolder const data("load-bench");
    RunningEngine engine(data.path);
    engine.client.set_read_timeout(120, 0);
    // The engine logs a line per request; a full pipe would stop it, as nothing else reads its output here.
    std::atomic<bool> done = false;
    std::thread log_reader([&] {
        while (!done)
            (void)engine.process.read_line(std::chrono::milliseconds(200));
    });
    if (argc > 2 && std::string_view(argv[2]) == "pipelining") {
        rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        pipelining_clients(engine);
        done = true;
        log_reader.join();
        return 0;
    }
    httplib::Headers const headers { { "Authorization", bearer } };

    auto const imported = engine.renderer("POST", "/v1/references/import", json { { "content", ris_library() }, { "format", "ris" } });
    if (!imported || imported->status != 200) {
        std::fprintf(stderr, "import failed: %s\n", imported ? imported->body.c_str() : "no reply");
        std::exit(1);
    }
    std::vector<std::string> ids;
    auto const listed = json_body(engine.renderer("GET", "/v1/references"));
    for (auto const& paper : listed["references"])
        ids.push_back(paper["paper_id"]);
    std::printf("library of %zu papers\n", ids.size());
    if (ids.empty())
        std::exit(1);

    static constexpr char const* queries[] = { "graph models", "robust retrieval", "quantum protein data",
        "sparse vision", "federated language study" };
    auto const small_get = [&](httplib::Client& client, std::size_t n) {
        return timed([&] { return client.Get("/v1/references/" + ids[n % ids.size()], headers); });
    };
    auto const search = [&](httplib::Client& client, std::size_t n) {
        return timed([&] {
            return client.Post("/v1/references/search", headers,
                json { { "query", queries[n % 5] }, { "top_k", 20 } }.dump(), "application/json");
        });
    };

    Latencies alone_get, alone_search;
    {
        httplib::Client client("127.0.0.1", engine.port);
        for (std::size_t n = 0; n < 200; ++n) {
            alone_get.add(small_get(client, n * 37));
            alone_search.add(search(client, n));
        }
    }
    std::printf("alone:\n  small GET (one reference): %s\n  library search:            %s\n",
        alone_get.summary().c_str(), alone_search.summary().c_str());

    // Each client reads a reference, searches, lists conversations and manuscripts, and writes an annotation.
    Latencies loaded_get, loaded_search, loaded_write;
    std::atomic<bool> running = true;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", engine.port);
            client.set_read_timeout(60, 0);
            for (std::size_t n = static_cast<std::size_t>(c); running; n += clients) {
                switch (n % 5) {
                case 0:
                case 1:
                    loaded_get.add(small_get(client, n * 37));
                    break;
                case 2:
                    loaded_search.add(search(client, n));
                    break;
                case 3:
                    timed([&] { return client.Get(n % 2 ? "/v1/manuscripts" : "/v1/agent/conversations", headers); });
                    break;
                case 4:
                    loaded_write.add(timed([&] {
                        return client.Post("/v1/papers/" + ids[n % ids.size()] + "/user-annotations", headers,
                            json { { "page_no", 1 }, { "rects", json::array() }, { "quoted_text", "q" },
                                { "note_text", "n" }, { "color", "yellow" } }
                                .dump(),
                            "application/json");
                    }));
                    break;
                }
            }
        });
    }
    std::this_thread::sleep_for(load_time);
    running = false;
    for (auto& thread : threads)
        thread.join();
    std::printf("under %d clients for %lld s:\n  small GET (one reference): %s (goal: p99 at most 10 ms)\n"
                "  library search:            %s\n  annotation write:          %s\n",
        clients, static_cast<long long>(load_time.count()), loaded_get.summary().c_str(),
        loaded_search.summary().c_str(), loaded_write.summary().c_str());

    // Connections that never finish their head, as any local process may open them without a token: half of them
    // send half a head, the others nothing. The supervisor gives "/health" 4 s.
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> held;
    while (held.size() < 3000 && held.size() + 100 < limit.rlim_max) {
        int const fd = connect_to(engine.port);
        if (fd < 0)
            break;
        if (held.size() % 2 == 0)
            ::send(fd, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n", 39, MSG_NOSIGNAL);
        held.push_back(fd);
    }
    Latencies health;
    httplib::Client prober("127.0.0.1", engine.port);
    prober.set_read_timeout(4, 0);
    for (int i = 0; i < 20; ++i) {
        auto const start = Clock::now();
        auto const reply = prober.Get("/health");
        health.add(reply ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : 4000.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("\"/health\" with %zu connections held open without a whole head: %s (the supervisor waits 4 s)\n",
        held.size(), health.summary().c_str());
    for (int fd : held)
        ::close(fd);

    auto const pid = engine.process.pid();
    auto const before = resident_kib(pid, "VmRSS");
    auto const send_bodies = [&](int count, std::size_t length, bool with_token) {
        std::vector<std::thread> senders;
        for (int i = 0; i < count; ++i)
            senders.emplace_back([&] { post_huge_body(engine.port, length, with_token); });
        for (auto& sender : senders)
            sender.join();
    };
    send_bodies(64, 63u << 20, false);
    auto const after_hostile = resident_kib(pid, "VmRSS");
    auto const peak_hostile = resident_kib(pid, "VmHWM");
    send_bodies(16, 48u << 20, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto const after_large = resident_kib(pid, "VmRSS");
    std::printf("engine memory (resident):\n  before: %lld MiB\n"
                "  after 64 bodies of 63 MiB without a token: %lld MiB (peak %lld MiB)\n"
                "  after 16 bodies of 48 MiB with the token at once: %lld MiB (peak %lld MiB)\n",
        static_cast<long long>(before / 1024), static_cast<long long>(after_hostile / 1024),
        static_cast<long long>(peak_hostile / 1024), static_cast<long long>(after_large / 1024),
        static_cast<long long>(resident_kib(pid, "VmHWM") / 1024));

    // "/health" probed as the supervisor probes it (a fresh connection each time) and on one kept-alive connection:
    // alone first, then beside connections without a secret that send a whole "/mcp" head and then the body a byte
    // at a time.
    auto const alone = probe_health(engine.port);
    std::vector<int> trickling;
    while (trickling.size() < 5000 && trickling.size() + 100 < limit.rlim_max) {
        int const fd = connect_to(engine.port);
        if (fd < 0)
            break;
        std::string const head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                 "Content-Length: 1000000\r\n\r\n{";
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        trickling.push_back(fd);
    }
    std::atomic<bool> trickle = true;
    std::thread trickler([&] {
        while (trickle) {
            for (int fd : trickling)
                (void)::send(fd, " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // The first probe waits behind the burst of new connections in the accept queue; the rest show how "/health"
    // answers while they go on sending.
    auto const first_start = Clock::now();
    auto const first = prober.Get("/health");
    auto const first_probe
        = first ? std::chrono::duration<double, std::milli>(Clock::now() - first_start).count() : 4000.0;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::size_t most_threads = 0, most_descriptors = 0;
    std::atomic<bool> probing = true;
    std::thread watcher([&] {
        while (probing) {
            most_threads = std::max<std::size_t>(most_threads, resident_kib(pid, "Threads"));
            most_descriptors = std::max(most_descriptors, open_descriptors(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    auto const beside = probe_health(engine.port);
    probing = false;
    watcher.join();
    trickle = false;
    trickler.join();
    for (int fd : trickling)
        ::close(fd);
    std::printf(
        "\"/health\" beside %zu connections that send a \"/mcp\" body byte by byte without a secret (goal: p99 "
        "at most 10 ms):\n  fresh connection: %s\n    alone (baseline): %s\n  kept alive:       %s\n"
        "    alone (baseline): %s\n  the first probe as they opened %.1f ms; the engine held at most %zu threads "
        "and %zu descriptors\n",
        trickling.size(), beside.fresh.c_str(), alone.fresh.c_str(), beside.kept_alive.c_str(),
        alone.kept_alive.c_str(), first_probe, most_threads, most_descriptors);

    pipelining_clients(engine);

    // The user's own imports of 10 MB files while 256 callers without a secret send 63 MiB bodies to "/mcp".
    std::vector<std::thread> hostile;
    for (int i = 0; i < 256; ++i)
        hostile.emplace_back([&] { post_huge_body(engine.port, 63u << 20, false, "/mcp"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::mutex statuses_mutex;
    std::map<int, int> statuses;
    Latencies import_times;
    std::vector<std::thread> importers;
    for (int i = 0; i < 10; ++i)
        importers.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", engine.port);
            client.set_read_timeout(120, 0);
            auto const file = ris_of_size(10u << 20, i);
            auto const start = Clock::now();
            auto const reply
                = client.Post("/v1/references/import?format=ris", headers, file, "application/octet-stream");
            import_times.add(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            std::lock_guard lock(statuses_mutex);
            ++statuses[reply ? reply->status : 0];
        });
    for (auto& importer : importers)
        importer.join();
    for (auto& sender : hostile)
        sender.join();
    std::string counted;
    for (auto const& [status, count] : statuses)
        counted += (counted.empty() ? "" : ", ") + std::to_string(count) + " answered " + std::to_string(status);
    std::printf("10 imports of 10 MB beside 256 bodies of 63 MiB to \"/mcp\" without a secret: %s (goal: all 200); "
                "%s; engine peak memory %lld MiB\n",
        counted.c_str(), import_times.summary().c_str(), static_cast<long long>(resident_kib(pid, "VmHWM") / 1024));
    done = true;
    log_reader.join();
    return 0;
}
