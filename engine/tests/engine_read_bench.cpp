// Prints the median time of reading a small project file through the engine: 100 reads on one kept-alive
// connection against 100 on a fresh connection each. Kept-alive reads should not be slower (delayed-ACK stalls
// of ~40 ms show up here). Not a test: it prints figures.
#include "running_engine.h"
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace fenk::engine::testing;
using Clock = std::chrono::steady_clock;

namespace {

double median_ms(std::vector<Clock::duration> times)
{
    std::sort(times.begin(), times.end());
    return std::chrono::duration<double, std::milli>(times[times.size() / 2]).count();
}

}

int main()
{
    TemporaryFolder folder("fenk-read-bench");
    auto const project = folder.path / "paper";
    std::filesystem::create_directories(project);
    std::ofstream(project / "main.tex") << "hello\n";
    auto engine = EngineProcess::start(test_environment(folder.path / "data"));
    int const port = engine.read_handshake();
    httplib::Headers const headers { { "Authorization", std::string("Bearer ") + test_session_token },
        { "X-WQ-Fs-Token", test_file_token } };
    httplib::Client setup("127.0.0.1", port);
    for (int tries = 0; tries < 500; ++tries) {
        if (auto health = setup.Get("/health"); health && health->body == R"({"ready":true})")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto const authorised = setup.Post(
        "/v1/fs/authorize", headers, nlohmann::json { { "root", project.string() } }.dump(), "application/json");
    if (!authorised || authorised->status != 200) {
        std::fprintf(stderr, "cannot authorise the project folder\n");
        return 1;
    }
    std::string const body = nlohmann::json { { "root", project.string() }, { "rel_path", "main.tex" } }.dump();
    auto read_with = [&](httplib::Client& client) {
        auto const started = Clock::now();
        auto const reply = client.Post("/v1/fs/read", headers, body, "application/json");
        if (!reply || reply->status != 200) {
            std::fprintf(stderr, "read failed\n");
            std::exit(1);
        }
        return Clock::now() - started;
    };

    constexpr int reads = 100;
    std::vector<Clock::duration> kept, fresh;
    httplib::Client kept_alive("127.0.0.1", port);
    kept_alive.set_keep_alive(true);
    kept_alive.set_tcp_nodelay(true); // as the shell's client
    for (int i = 0; i < reads; ++i) {
        kept.push_back(read_with(kept_alive));
        httplib::Client once("127.0.0.1", port);
        once.set_tcp_nodelay(true);
        fresh.push_back(read_with(once));
    }
    double const kept_ms = median_ms(kept), fresh_ms = median_ms(fresh);
    std::printf("project read of a 6-byte file, p50 of %d\n", reads);
    std::printf("  one kept-alive connection: %.3f ms\n", kept_ms);
    std::printf("  a fresh connection each:   %.3f ms\n", fresh_ms);
    std::printf("  kept-alive minus fresh:    %+.3f ms (target: at most +2 ms)\n", kept_ms - fresh_ms);
    return 0;
}
