// Prints the engine's peak memory, and its PDF readers', while PDFs whose one page asks for gigabytes are dropped in
// the library, indexed and shown as page images, beside a plain PDF read the same ways.
// Usage: pdf_bench. Figures depend on the machine: run it on a quiet one.
#include "../tests/running_engine.h"
#include "../tests/test_pdfs.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

using namespace fenk::engine::testing;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Returns a field of /proc/<pid>/status in MiB, rounded down, or 0 when the process or field is
// missing. For "VmHWM:   524288 kB", std::stoll skips the spaces after the colon and stops at "
// kB", giving 524288, and 524288 / 1024 = 512.
long long status_mib(int pid, std::string const& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stoll(line.substr(field.size() + 1)) / 1024;
    return 0;
}

// The highest resident memory seen of the engine's child processes (its readers), looked at every 20 ms.
struct ReaderWatch {
    // The engine's process id. Only processes whose parent is this id are counted, so a reader's
    // own children are not.
    int engine;
    std::atomic<long long> peak = 0;
    std::atomic<bool> running = true;
    // Declared after the other fields, so the thread starts only once engine, peak and running are
    // set. ReaderWatch { pid } fills engine and leaves the rest to their defaults.
    std::thread thread { [this] {
        while (running) {
            for (auto const& entry : fs::directory_iterator("/proc")) {
                auto const name = entry.path().filename().string();
                if (name.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                std::ifstream stat(entry.path() / "stat");
                std::string line;
                std::getline(stat, line);
                // The command name sits in parentheses and may itself hold spaces or ')', so the
                // last ')' ends it. After ") " come the state and then the parent's id. A process
                // gone before its stat is read gives an empty line and is skipped.
                auto const close = line.rfind(')');
                if (close == std::string::npos)
                    continue;
                std::istringstream fields(line.substr(close + 2));
                std::string state;
                int parent = 0;
                fields >> state >> parent;
                // VmHWM is each reader's own peak over its life, so a reader that starts and exits
                // between two looks is never seen. Only this thread writes peak, so a load
                // followed by a store loses nothing.
                if (parent == engine)
                    peak = std::max(peak.load(), status_mib(std::stoi(name), "VmHWM"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } };
    ~ReaderWatch()
    {
        // Stops the loop and waits for it, so the watch ends when the scope of measure's lambda
        // does.
        running = false;
        thread.join();
    }
};

}

int main()
{
    TemporaryFolder const data("pdf-bench"), files("pdf-bench-files");
    RunningEngine engine(data.path);
    engine.client.set_read_timeout(600, 0);
    std::atomic<bool> done = false;
    // Reads and throws away the engine's output lines until done is set. The 200 ms wait lets the
    // loop see done soon after it is set.
    std::thread log_reader([&] {
        while (!done)
            (void)engine.process.read_line(std::chrono::milliseconds(200));
    });
    auto const pid = engine.process.pid();
    auto const store = files.path / "store";
    engine.shell("/v1/fs/authorize-store", { { "root", store.string() } });

    auto const plain = write_pdf(files.path / "plain.pdf",
        { .info = "/Title (Plain)", .lines = { { 24, "A plain page" }, { 12, "with a few words on it." } } });
    auto const text = write_inflating_pdf(files.path / "text.pdf", InflatingPage::Text, 1ull << 30);
    auto const image = write_inflating_pdf(files.path / "image.pdf", InflatingPage::Image, 20'000'000'000ull);

    std::printf("engine and reader peak memory (goal: the engine at most a few hundred MiB; each reader at most "
                "256 MiB of data):\n");
    auto const measure = [&](std::string const& what, auto&& run) {
        // Writing 5 to clear_refs resets the engine's VmHWM to its resident size now, so the
        // engine peak printed is this case's own.
        std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
        ReaderWatch readers { pid };
        auto const start = Clock::now();
        auto const outcome = run();
        auto const seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("  %-44s %s; %.1f s, engine peak %lld MiB, reader peak %lld MiB\n", what.c_str(), outcome.c_str(),
            seconds, status_mib(pid, "VmHWM"), readers.peak.load());
        std::fflush(stdout);
    };
    // Gives the status, then the reply's "detail", or else its "status" field, when the body is a
    // JSON object. A 422 with detail "too large" prints as 422 "too large". A body that is not
    // JSON parses to a discarded value, which is not an object and adds nothing.
    auto const outcome = [](httplib::Result const& reply) {
        if (!reply)
            return std::string("no reply: ") + httplib::to_string(reply.error());
        auto const body = json::parse(reply->body, nullptr, false);
        auto const said = body.is_object() ? body.value("detail", body.value("status", "")) : "";
        return std::to_string(reply->status) + (said.empty() ? "" : " \"" + said + "\"");
    };
    for (auto const& [name, pdf] : { std::pair { "plain", plain }, { "1 GiB of text operators", text },
             { "an image of 20 G pixels", image } }) {
        measure(std::string("import, ") + name,
            [&] { return outcome(engine.renderer("POST", "/v1/references/import-pdf", json { { "file_path", pdf.string() } })); });
        auto const paper = json_body(engine.renderer("POST", "/v1/references", json { { "title", name } }))["paper"];
        // Each paper's copy goes to store/<paper_id>/paper.pdf, inside the root authorized above.
        // Indexing runs with background false, so its whole time falls within the measure.
        auto const copy = store / paper["paper_id"].get<std::string>() / "paper.pdf";
        fs::create_directories(copy.parent_path());
        fs::copy_file(pdf, copy);
        measure(std::string("index, ") + name, [&] {
            auto const job = json_body(engine.renderer("POST", "/v1/index/paper",
                json { { "paper_id", paper["paper_id"] }, { "file_path", copy.string() }, { "background", false } }));
            return job.value("status", "") + " \"" + job.value("detail", "") + "\"";
        });
        // The page image is asked for the first file the reference lists.
        auto const file_id = json_body(engine.renderer("GET", "/v1/references/" + paper["paper_id"].get<std::string>()))
                                 ["files"][0]["file_id"]
                                     .get<std::string>();
        measure(std::string("page image, ") + name,
            [&] { return outcome(engine.renderer("GET", "/v1/files/" + file_id + "/page/1.png")); });
    }
    std::printf("the engine holds %lld MiB afterwards\n", status_mib(pid, "VmRSS"));
    done = true;
    log_reader.join();
    return 0;
}
