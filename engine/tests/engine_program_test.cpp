// The real fenk-engine on loopback, driven as the shell and the renderer drive it.
#include "running_engine.h"
#include "base/sha256.h"
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

using namespace fenk::engine::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string detail(httplib::Result const& result) { return json::parse(result->body)["detail"]; }

// Sends `request` as it is and reads the reply until the engine closes the connection.
std::string exchange_raw(int port, std::string const& request)
{
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        pollfd watched { fd, POLLIN, 0 };
        char buffer[4096];
        ssize_t count;
        while (::poll(&watched, 1, 60000) > 0 && (count = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return reply;
}

std::string slurp(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// base/project with main.tex, a folder, a link leading out, a ".git"; base/project-extra shares the name prefix.
struct Projects {
    TemporaryFolder base { "engine-projects" };
    fs::path root = base.path / "project";
    Projects()
    {
        fs::create_directories(root / "chapters");
        fs::create_directories(root / ".git");
        fs::create_directories(base.path / "project-extra");
        fs::create_directories(base.path / "outside");
        std::ofstream(root / "main.tex") << "\\documentclass{article}\n";
        std::ofstream(base.path / "project-extra" / "secret.tex") << "secret";
        std::ofstream(base.path / "outside" / "secret.tex") << "secret";
        fs::create_directory_symlink(base.path / "outside", root / "out");
    }
};

}

TEST(EngineProgram, prints_the_handshake_first_and_checks_the_test_session_token)
{
    TemporaryFolder const data("engine-data");
    RunningEngine engine(data.path);

    auto const health = engine.client.Get("/health", { { "Authorization", "Bearer anything" } });
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->get_header_value("Content-Type"), "application/json; charset=utf-8");

    auto const missing = engine.client.Get("/v1/capabilities");
    EXPECT_EQ(missing->status, 401);
    EXPECT_EQ(detail(missing), "invalid session token");
    EXPECT_EQ(missing->get_header_value("WWW-Authenticate"), "Bearer");
    EXPECT_EQ(engine.client.Get("/v1/capabilities", { { "Authorization", "Bearer wrong" } })->status, 401);
    auto const capabilities
        = engine.client.Get("/v1/capabilities", { { "Authorization", std::string("Bearer ") + test_session_token } });
    ASSERT_EQ(capabilities->status, 200);
    EXPECT_EQ(json::parse(capabilities->body)["notes"].size(), 5u);

    // Shell-only routes need the file-access token as well.
    auto const no_test_file_token = engine.client.Post(
        "/v1/fs/tree", { { "Authorization", std::string("Bearer ") + test_session_token } }, "{}", "application/json");
    EXPECT_EQ(no_test_file_token->status, 403);
    EXPECT_EQ(detail(no_test_file_token), "invalid file-access token");

    auto const preflight = engine.client.Options("/v1/references",
        { { "Origin", "fenk-app://localhost" }, { "Access-Control-Request-Method", "GET" },
            { "Access-Control-Request-Headers", "authorization" } });
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "fenk-app://localhost");
    EXPECT_EQ(engine.client.Options("/v1/fs/read", { { "Origin", "fenk-app://localhost" } })->status, 403);
    EXPECT_EQ(engine.client.Get("/health", { { "Origin", "https://evil.example" } })->status, 403);

    // A body over the limit is refused on its head, before any route and before a byte of it is sent: the renderer
    // must still read why.
    auto const too_large = exchange_raw(engine.port,
        "POST /v1/manuscripts HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + std::string(test_session_token)
            + "\r\nOrigin: fenk-app://localhost\r\nContent-Type: application/json\r\nContent-Length: "
            + std::to_string((64u << 20) + 1) + "\r\n\r\n");
    EXPECT_TRUE(too_large.starts_with("HTTP/1.1 413 ")) << too_large;
    EXPECT_NE(too_large.find("\r\nAccess-Control-Allow-Origin: fenk-app://localhost\r\n"), std::string::npos);
    EXPECT_TRUE(too_large.ends_with("\r\n\r\n{\"detail\":\"request body is too large\"}")) << too_large;

    engine.process.signal(SIGTERM);
    EXPECT_EQ(engine.process.wait(), 0);
}

TEST(EngineProgram, exits_with_code_2_on_a_bad_environment_before_any_handshake)
{
    TemporaryFolder const data("engine-bad-env");
    struct Case {
        std::map<std::string, std::string> environment;
        std::string line;
    };
    Case const cases[] = {
        { { { "FENK_ENGINE_HOST", "0.0.0.0" } }, "FENK_ENGINE_HOST must be 127.0.0.1" },
        { { { "FENK_ENGINE_PORT", "70000" } }, "FENK_ENGINE_PORT must be a whole number from 0 to 65535" },
        { { { "FENK_ENGINE_TOKEN", "" } }, "FENK_ENGINE_TOKEN is not set" },
    };
    for (auto const& c : cases) {
        auto process = EngineProcess::start(test_environment(data.path, c.environment));
        EXPECT_EQ(process.read_line(), c.line);
        EXPECT_EQ(process.read_line(), std::nullopt);
        EXPECT_EQ(process.wait(), 2);
    }
}

TEST(EngineProgram, serves_files_only_inside_an_authorised_root)
{
    TemporaryFolder const data("engine-files");
    Projects const projects;
    RunningEngine engine(data.path);
    auto const root = projects.root.string();

    auto const unopened = engine.shell("/v1/fs/read", { { "root", root }, { "rel_path", "main.tex" } });
    EXPECT_EQ(unopened->status, 403);
    EXPECT_EQ(detail(unopened), "project root is not open");

    auto const opened = engine.shell("/v1/fs/authorize", { { "root", root } });
    ASSERT_EQ(opened->status, 200) << opened->body;
    auto const info = json::parse(opened->body);
    EXPECT_EQ(info["root"], root);
    EXPECT_EQ(info["name"], "project");
    EXPECT_EQ(info["tree"], json::parse(R"([{"name":"chapters","path":"chapters","type":"dir","children":[]},
        {"name":"main.tex","path":"main.tex","type":"file","editable":true}])"));

    struct Case {
        std::string root, relative;
        int status;
        std::string detail;
    };
    Case const cases[] = {
        { root, "main.tex", 200, "" },
        { root + "/", "chapters/../main.tex", 200, "" },
        { root, "../project-extra/secret.tex", 403, "path escapes the project root" },
        { projects.base.path / "project-extra", "secret.tex", 403, "project root is not open" },
        { root, "out/secret.tex", 403, "path escapes the project root" },
        { root, (projects.base.path / "outside" / "secret.tex").string(), 403, "path escapes the project root" },
        { root, "missing.tex", 404, "file not found" },
        { root, "chapters", 400, "path is a folder" },
        { root, std::string(4097, 'a'), 400, "path is too long" },
        { "relative/root", "main.tex", 403, "project root is not open" },
    };
    for (auto const& c : cases) {
        auto const reply = engine.shell("/v1/fs/read", { { "root", c.root }, { "rel_path", c.relative } });
        EXPECT_EQ(reply->status, c.status) << c.relative.substr(0, 60);
        if (c.status == 200) {
            EXPECT_EQ(json::parse(reply->body)["content"], "\\documentclass{article}\n");
        } else {
            EXPECT_EQ(detail(reply), c.detail) << c.relative.substr(0, 60);
        }
    }
    auto const no_rel_path = engine.shell("/v1/fs/read", { { "root", root } });
    EXPECT_EQ(no_rel_path->status, 400);
    EXPECT_EQ(detail(no_rel_path), "rel_path is required");
}

TEST(EngineProgram, answers_each_refusal_of_the_file_routes_with_its_status)
{
    TemporaryFolder const data("engine-refusals");
    Projects const projects;
    RunningEngine engine(data.path);
    auto const root = projects.root.string();
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root } })->status, 200);
    std::ofstream(projects.root / "large.tex") << std::string((10u << 20) + 1, 'a');
    std::ofstream(projects.root / "binary.tex") << std::string("a\0b", 3);

    struct Case {
        std::string path;
        json body;
        int status;
        std::string detail;
    };
    Case const cases[] = {
        { "/v1/fs/read", json::array(), 400, "request body is not a JSON object" },
        { "/v1/fs/search", { { "root", root }, { "query", "x" }, { "case_sensitive", "no" } }, 400,
            "case_sensitive must be true or false" },
        { "/v1/fs/authorize", { { "root", "project" } }, 400, "root must be an absolute path" },
        { "/v1/fs/authorize", { { "root", (projects.base.path / "missing").string() } }, 404,
            "project folder not found" },
        { "/v1/fs/authorize", { { "root", (projects.root / "main.tex").string() } }, 400,
            "project root is not a folder" },
        { "/v1/fs/read", { { "root", root }, { "rel_path", "large.tex" } }, 413,
            "file is too large to open (limit 10 MiB)" },
        { "/v1/fs/read", { { "root", root }, { "rel_path", "binary.tex" } }, 422, "file is not a text file" },
        // The system cuts a path at a NUL: these would write main.tex and grant the folder "outside".
        { "/v1/fs/write", { { "root", root }, { "rel_path", std::string("main.tex\0.bak", 13) }, { "content", "x" } },
            400, "rel_path must not contain U+0000" },
        { "/v1/fs/authorize",
            { { "root", (projects.base.path / "outside").string() + std::string("\0/../project", 12) } }, 400,
            "root must not contain U+0000" },
        { "/v1/fs/tree", { { "root", root + std::string("\0", 1) } }, 400, "root must not contain U+0000" },
        { "/v1/fs/write", { { "root", root }, { "rel_path", "main.tex" }, { "content", std::string("a\0b", 3) } }, 422,
            "file is not a text file" },
    };
    for (auto const& c : cases) {
        auto const reply = engine.shell(c.path, c.body);
        EXPECT_EQ(reply->status, c.status) << c.body;
        EXPECT_EQ(detail(reply), c.detail) << c.body;
    }

    // The JSON parser stops at a NUL, so the bytes after one must refuse the request, not be skipped.
    auto const trailing = engine.client.Post("/v1/fs/write",
        { { "Authorization", std::string("Bearer ") + test_session_token }, { "X-WQ-Fs-Token", test_file_token } },
        json { { "root", root }, { "rel_path", "main.tex" }, { "content", "x" } }.dump() + std::string("\0junk", 5),
        "application/json");
    EXPECT_EQ(trailing->status, 400);
    EXPECT_EQ(detail(trailing), "request body is not a JSON object");
    EXPECT_EQ(slurp(projects.root / "main.tex"), "\\documentclass{article}\n");
}

TEST(EngineProgram, routes_that_read_no_body_still_refuse_one_that_is_not_a_json_object)
{
    TemporaryFolder const data("engine-no-body");
    RunningEngine engine(data.path, { { "FENK_ENGINE_SCRIPTED_AGENT", "1" } });
    ASSERT_EQ(
        engine.renderer("POST", "/v1/references", json { { "paper_id", "p-1" }, { "title", "Kept" } })->status, 200);
    auto const manuscript = json_body(engine.renderer("POST", "/v1/manuscripts", json { { "title", "Draft" } }));
    auto const id = manuscript["manuscript_id"].get<std::string>();
    std::pair<std::string, std::string> const routes[] = {
        { "DELETE", "/v1/references/p-1" },
        { "POST", "/v1/references/p-1/citations/fetch" },
        { "POST", "/v1/agent/sessions/chat-1/interrupt" },
        { "DELETE", "/v1/agent/conversations/chat-1" },
        { "DELETE", "/v1/reviews/r_0000000000000000" },
        { "DELETE", "/v1/reviews/r_0000000000000000/papers/p-1" },
        { "DELETE", "/v1/user-annotations/a_0000000000000000" },
        { "DELETE", "/v1/manuscripts/" + id + "/papers/p-1" },
        { "POST", "/v1/manuscripts/" + id + "/bibliography/sync" },
        { "DELETE", "/v1/manuscripts/" + id },
    };
    for (auto const& [method, path] : routes) {
        for (std::string const body : { "not json", "[1]", "{\"a\": 1} trailing" }) {
            httplib::Request request;
            request.method = method;
            request.path = path;
            request.headers = { { "Authorization", std::string("Bearer ") + test_session_token },
                { "Origin", "fenk-app://localhost" } };
            request.body = body;
            request.set_header("Content-Type", "application/json");
            auto const reply = engine.client.send(request);
            ASSERT_TRUE(reply) << method << " " << path;
            EXPECT_EQ(reply->status, 400) << method << " " << path << " " << body;
            EXPECT_EQ(detail(reply), "request body is not a JSON object") << method << " " << path;
        }
    }
    // Nothing was done on the refused requests: the paper and the manuscript are still there.
    EXPECT_EQ(engine.renderer("GET", "/v1/references/p-1")->status, 200);
    EXPECT_EQ(json_body(engine.renderer("GET", "/v1/manuscripts"))["manuscripts"].size(), 1u);
    EXPECT_EQ(engine.renderer("DELETE", "/v1/manuscripts/" + id, json::object())->status, 204);
}

TEST(EngineProgram, writes_atomically_and_refuses_writes_out_of_the_root_or_into_git)
{
    TemporaryFolder const data("engine-writes");
    Projects const projects;
    RunningEngine engine(data.path);
    auto const root = projects.root.string();
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root } })->status, 200);

    for (auto const* path : { "/v1/fs/write", "/v1/fs/materialize" }) {
        auto const written = engine.shell(path,
            { { "root", root }, { "rel_path", "sections/intro.tex" }, { "content", std::string("Intro\r\n") + path } });
        ASSERT_EQ(written->status, 200) << written->body;
        EXPECT_EQ(written->body, R"({"ok":true})");
        EXPECT_EQ(slurp(projects.root / "sections" / "intro.tex"), std::string("Intro\r\n") + path);
    }
    struct Case {
        std::string relative;
        int status;
        std::string detail;
    };
    Case const cases[] = {
        { ".git/hooks/post-checkout", 403, "writing inside .git is not allowed" },
        { ".GIT/config", 403, "writing inside .git is not allowed" },
        { "out/planted.tex", 403, "path escapes the project root" },
        { "../project-extra/secret.tex", 403, "path escapes the project root" },
        { "chapters", 400, "path is a folder" },
    };
    for (auto const& c : cases) {
        auto const refused
            = engine.shell("/v1/fs/write", { { "root", root }, { "rel_path", c.relative }, { "content", "x" } });
        EXPECT_EQ(refused->status, c.status) << c.relative;
        EXPECT_EQ(detail(refused), c.detail) << c.relative;
    }
    EXPECT_EQ(slurp(projects.base.path / "project-extra" / "secret.tex"), "secret");
    EXPECT_FALSE(fs::exists(projects.base.path / "outside" / "planted.tex"));
    EXPECT_FALSE(fs::exists(projects.root / ".git" / "hooks"));
    for (auto const& entry : fs::recursive_directory_iterator(projects.root))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".fenk-tmp-")) << entry.path();
}

TEST(EngineProgram, a_write_naming_the_text_it_was_loaded_from_refuses_a_file_changed_or_moved_since)
{
    TemporaryFolder const data("engine-expected-writes");
    Projects const projects;
    RunningEngine engine(data.path);
    auto const root = projects.root.string();
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root } })->status, 200);
    auto const loaded = std::string("\\documentclass{article}\n");
    auto const write = [&](std::string const& relative, std::string const& expected, std::string const& content) {
        return engine.shell("/v1/fs/write",
            { { "root", root }, { "rel_path", relative }, { "content", content }, { "expected_sha256", expected } });
    };

    auto const saved = write("main.tex", fenk::sha256_of_text(loaded), "mine");
    ASSERT_EQ(saved->status, 200) << saved->body;
    EXPECT_EQ(slurp(projects.root / "main.tex"), "mine");

    // Another program appended a line since the editor loaded "mine".
    std::ofstream(projects.root / "main.tex", std::ios::app) << "% theirs\n";
    auto const changed = write("main.tex", fenk::sha256_of_text("mine"), "mine, again");
    EXPECT_EQ(changed->status, 409);
    EXPECT_EQ(detail(changed), "file changed on disk");
    EXPECT_EQ(slurp(projects.root / "main.tex"), "mine% theirs\n");

    fs::rename(projects.root / "main.tex", projects.root / "moved.tex");
    auto const moved = write("main.tex", fenk::sha256_of_text("mine% theirs\n"), "mine, again");
    EXPECT_EQ(moved->status, 409);
    EXPECT_EQ(detail(moved), "file was moved or deleted on disk");
    EXPECT_FALSE(fs::exists(projects.root / "main.tex"));
}

TEST(EngineProgram, keeps_authorised_roots_across_a_restart)
{
    TemporaryFolder const data("engine-restart");
    Projects const projects;
    {
        RunningEngine first(data.path);
        ASSERT_EQ(first.shell("/v1/fs/authorize", { { "root", projects.root.string() } })->status, 200);
        ASSERT_EQ(
            first.shell("/v1/fs/authorize-store", { { "root", (projects.base.path / "library" / "pdfs").string() } })
                ->status,
            200);
        first.process.signal(SIGTERM);
        ASSERT_EQ(first.process.wait(), 0);
    }
    RunningEngine second(data.path);
    auto const read = second.shell("/v1/fs/read", { { "root", projects.root.string() }, { "rel_path", "main.tex" } });
    EXPECT_EQ(read->status, 200) << read->body;
    auto const tree = second.shell("/v1/fs/tree", { { "root", projects.root.string() } });
    EXPECT_EQ(json::parse(tree->body)["nodes"].size(), 2u);
}

TEST(EngineProgram, removes_temporary_files_that_a_killed_writer_left_when_authorising_and_starting)
{
    TemporaryFolder const data("engine-leftovers");
    Projects const projects;
    // Written before this engine started, as by one killed mid-write.
    auto const leave = [](fs::path const& file) {
        std::ofstream(file) << "partial";
        fs::last_write_time(file, fs::file_time_type::clock::now() - 1h);
    };
    leave(projects.root / ".fenk-tmp-0123456789abcdef");
    leave(projects.root / "chapters" / ".fenk-tmp-fedcba9876543210");
    leave(projects.base.path / "outside" / ".fenk-tmp-0000000000000000"); // Only reachable through the link "out".
    auto const root = projects.root.string();
    {
        RunningEngine first(data.path);
        std::ofstream(projects.root / ".fenk-tmp-1111111111111111") << "a write in progress";
        ASSERT_EQ(first.shell("/v1/fs/authorize", { { "root", root } })->status, 200);
        EXPECT_FALSE(fs::exists(projects.root / ".fenk-tmp-0123456789abcdef"));
        EXPECT_FALSE(fs::exists(projects.root / "chapters" / ".fenk-tmp-fedcba9876543210"));
        EXPECT_TRUE(fs::exists(projects.base.path / "outside" / ".fenk-tmp-0000000000000000"));
        EXPECT_TRUE(fs::exists(projects.root / ".fenk-tmp-1111111111111111"));
        first.process.signal(SIGKILL);
        first.process.wait();
    }

    leave(projects.root / "chapters" / ".fenk-tmp-2222222222222222");
    RunningEngine second(data.path);
    auto const left = [&] {
        return fs::exists(projects.root / ".fenk-tmp-1111111111111111")
            || fs::exists(projects.root / "chapters" / ".fenk-tmp-2222222222222222");
    };
    // The sweep at start runs beside the ready engine.
    for (auto const deadline = std::chrono::steady_clock::now() + 60s;
         left() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(left());
    EXPECT_EQ(slurp(projects.root / "main.tex"), "\\documentclass{article}\n");
}

TEST(EngineProgram, searches_editable_files_and_caps_the_matches)
{
    TemporaryFolder const data("engine-search");
    Projects const projects;
    std::ofstream(projects.root / "chapters" / "many.tex") << [] {
        std::string text;
        for (int i = 0; i < 2500; ++i)
            text += "needle\n";
        return text;
    }();
    std::ofstream(projects.root / "figure.pdf") << "needle";
    RunningEngine engine(data.path);
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", projects.root.string() } })->status, 200);

    auto search = [&](std::string query, bool case_sensitive, bool whole_word, bool use_regex) {
        auto const reply = engine.shell("/v1/fs/search",
            { { "root", projects.root.string() }, { "query", query }, { "case_sensitive", case_sensitive },
                { "whole_word", whole_word }, { "use_regex", use_regex } });
        EXPECT_EQ(reply->status, 200) << reply->body;
        return json::parse(reply->body);
    };
    auto const capped = search("needle", false, false, false);
    EXPECT_EQ(capped["total_matches"], 2000);
    EXPECT_EQ(capped["truncated"], true);
    EXPECT_EQ(capped["files"].size(), 1u);
    EXPECT_EQ(capped["files"][0]["path"], "chapters/many.tex");

    auto const regex = search("\\\\document(class)", true, true, true);
    EXPECT_EQ(regex["total_matches"], 1);
    EXPECT_EQ(regex["truncated"], false);
    EXPECT_EQ(regex["files"][0]["matches"][0],
        json::parse(R"({"line":1,"column":0,"end_column":14,"preview":"\\documentclass{article}"})"));

    EXPECT_EQ(search("DOCUMENTCLASS", true, false, false)["total_matches"], 0);
    EXPECT_EQ(search("(", false, false, true)["error"], "invalid regular expression: missing )");
}

TEST(EngineProgram, waits_for_a_data_folder_another_engine_holds)
{
    TemporaryFolder const data("engine-lock");
    RunningEngine first(data.path);
    auto second = EngineProcess::start(test_environment(data.path));
    EXPECT_EQ(second.read_line(), "[engine] the engine data folder is in use by another engine");
    EXPECT_EQ(second.wait(), 1);
}

TEST(EngineProgram, misbehaves_on_request_for_the_supervisor_tests)
{
    TemporaryFolder const data("engine-faults");
    {
        auto silent
            = EngineProcess::start(test_environment(data.path, { { "FENK_ENGINE_TEST_FAULT", "no-handshake" } }));
        auto const first = silent.read_line();
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->starts_with("[engine] listening on 127.0.0.1:")) << *first;
        silent.signal(SIGTERM);
        EXPECT_EQ(silent.wait(), 0);
    }
    {
        RunningEngine rejecting(data.path, { { "FENK_ENGINE_TEST_FAULT", "reject-token" } });
        EXPECT_EQ(rejecting.client
                      .Get("/v1/capabilities", { { "Authorization", std::string("Bearer ") + test_session_token } })
                      ->status,
            401);
    }
    {
        auto crashing
            = EngineProcess::start(test_environment(data.path, { { "FENK_ENGINE_TEST_FAULT", "crash-after:100" } }));
        EXPECT_EQ(crashing.wait(), 70);
    }
    {
        auto slow
            = EngineProcess::start(test_environment(data.path, { { "FENK_ENGINE_TEST_FAULT", "slow-warmup:60000" } }));
        httplib::Client client("127.0.0.1", slow.read_handshake());
        client.set_read_timeout(60, 0);
        EXPECT_EQ(client.Get("/health")->body, R"({"ready":false})");
        auto const early = client.Post("/v1/fs/tree",
            { { "Authorization", std::string("Bearer ") + test_session_token }, { "X-WQ-Fs-Token", test_file_token } },
            "{}", "application/json");
        EXPECT_EQ(early->status, 503);
        slow.signal(SIGTERM); // Stops a warm-up in progress too.
        EXPECT_EQ(slow.wait(), 0);
    }
    {
        RunningEngine stubborn(data.path, { { "FENK_ENGINE_TEST_FAULT", "ignore-sigterm" } });
        stubborn.process.signal(SIGTERM);
        EXPECT_EQ(stubborn.process.wait(300ms), std::nullopt);
        EXPECT_EQ(stubborn.client.Get("/health")->status, 200);
        stubborn.process.signal(SIGINT);
        EXPECT_EQ(stubborn.process.wait(), 0);
    }
}
