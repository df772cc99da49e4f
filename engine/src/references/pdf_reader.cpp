/*
 * Reads a PDF's text in a child process. Started in text-reader mode, run_as_pdf_reader bounds its
 * own memory and processor time and reads through read_pdf_text_here. It writes each progress
 * step, each page and a closing summary as one JSON line on stdout. read_pdf_text starts that
 * child through run_pdf_reader, rebuilds the PdfText from those lines and checks the summary
 * against the pages received. A reported failure goes to stderr behind failure_mark with exit code
 * 3, and reader_failure turns it, a signal or a timeout into an Error.
 */
#include "references/pdf_reader.h"
#include "base/child_process.h"
#include "references/pdf_text.h"
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <poppler-global.h>
#include <semaphore>
#include <sys/resource.h>

namespace fenk::engine {

using nlohmann::json;

namespace {

constexpr int told_failure = 3;
constexpr std::string_view failure_mark = "fenk-pdf-reader-failure: ";
constexpr std::size_t longest_line = 32u << 20; // A page's line: its text and its lines' text, escaped.
constexpr std::size_t kept_errors = 64u << 10;
// Only a reader that stops taking processor time without ending outlives its per-page bound: a backstop.
constexpr auto longest_reading = std::chrono::hours(1);
std::string const damaged = "the PDF could not be read: the file is damaged or not a PDF";

// Readers running at once over the engine, each taking up to `reader_memory`; the others wait their turn.
std::counting_semaphore<> readers(3);

}

void bound_reader_process()
{
    rlimit const no_core { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &no_core);
    // An allocation past this data bound fails, which shows up as bad_alloc or the out-of-memory
    // text that reader_failure looks for.
    rlimit const memory { reader_memory, reader_memory };
    ::setrlimit(RLIMIT_DATA, &memory);
    // Poppler's complaints about a damaged file would fill the pipe the engine reads for a failure.
    poppler::set_debug_error_function([](std::string const&, void*) {}, nullptr);
}

// Past them the kernel ends the reader with SIGXCPU.
void allow_reader_seconds(int seconds)
{
    rusage used {};
    ::getrusage(RUSAGE_SELF, &used);
    rlimit limit {};
    ::getrlimit(RLIMIT_CPU, &limit);
    // The soft limit becomes whole seconds used plus one plus `seconds`, capped at the hard limit:
    // 12 s used and 20 allowed give 33. Counting from the time used now gives each page its own
    // allowance.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1 + seconds));
    ::setrlimit(RLIMIT_CPU, &limit);
}

namespace {

void print_line(json const& value)
{
    // replace swaps invalid UTF-8 for a replacement character instead of throwing; the flush lets
    // the engine see each line as it is written.
    auto const line = value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}

int tell_reader_failure(Error const& error)
{
    // The leading line break starts the mark on a line of its own after any partial output;
    // reader_failure takes the last mark and reads up to the next break.
    auto const line = "\n" + std::string(failure_mark)
        + json { { "text", error.text }, { "kind", static_cast<int>(error.kind) } }.dump(
            -1, ' ', false, json::error_handler_t::replace)
        + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return told_failure;
}

namespace {

std::optional<int> whole_number(std::string_view text)
{
    int number = 0;
    auto const [end, failed] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Only a string that parses whole counts: "12" gives 12, while "12x" gives nothing, which
    // read_text takes as no page limit.
    if (failed != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

int read_text(char const* file, std::string_view pages)
{
    auto const page_limit = pages == "all" ? std::nullopt : whole_number(pages);
    allow_reader_seconds(reader_seconds_per_page); // Opening the document and reading its information.
    // Renews the time bound before each page and always answers true: only the engine stops a
    // reading, by ending this process.
    auto text = read_pdf_text_here(file, page_limit, [](int page, int count) {
        allow_reader_seconds(reader_seconds_per_page);
        print_line({ { "page", page }, { "of", count } });
        return true;
    });
    if (!text)
        return tell_reader_failure(text.error());
    for (auto const& page : text->pages) {
        json lines = json::array();
        for (auto const& line : page.lines)
            lines.push_back({ line.text, line.left, line.top, line.right, line.bottom });
        print_line({ { "read", { { "page", page.page }, { "text", page.text }, { "lines", std::move(lines) } } } });
    }
    // Carries the number of pages sent, which read_pdf_text compares with the pages it received,
    // so output cut short never passes as a whole reading.
    print_line({ { "done",
        { { "title", text->title }, { "authors", text->authors },
            { "year", text->year ? json(*text->year) : json(nullptr) }, { "first_page_title", text->first_page_title },
            { "first_page_authors", text->first_page_authors }, { "page_count", text->page_count },
            { "pages", text->pages.size() } } } });
    return 0;
}

PageText page_from(json const& read)
{
    PageText page { read.at("page").get<int>(), read.at("text").get<std::string>(), {} };
    for (auto const& line : read.at("lines"))
        page.lines.push_back({ line.at(0).get<std::string>(), line.at(1).get<double>(), line.at(2).get<double>(),
            line.at(3).get<double>(), line.at(4).get<double>() });
    return page;
}

}

Result<ReaderRun> run_pdf_reader(std::vector<std::string> arguments, std::function<bool(std::string_view)> const& on_output)
{
    readers.acquire();
    struct Turn {
        ~Turn() { readers.release(); }
    } const turn;
    ReaderRun run;
    pid_t pid = -1;
    SpawnOptions const options {
        .program = "/proc/self/exe", // This very executable, even when a newer one replaced its file since.
        .arguments = std::move(arguments),
        .on_parent_exit = OnParentExit::Kill,
    };
    auto outcome = run_process(
        options, std::chrono::steady_clock::now() + longest_reading,
        [&](OutputStream stream, std::string_view bytes) {
            if (stream == OutputStream::Stderr) {
                run.errors.append(bytes);
                // Trimmed only past twice kept_errors, back to its last kept_errors bytes, so
                // copying is rare and the failure mark, written last, stays.
                if (run.errors.size() > 2 * kept_errors)
                    run.errors.erase(0, run.errors.size() - kept_errors);
            } else if (!run.stopped && !on_output(bytes)) {
                // Signals the process group with id `pid`; stopped makes later output ignored.
                run.stopped = true;
                ::kill(-pid, SIGKILL);
            }
        },
        nullptr,
        [&](pid_t started) {
            pid = started;
            return std::shared_ptr<void>();
        });
    if (!outcome)
        return Error { "cannot start the PDF reader: " + outcome.error().text };
    run.outcome = *outcome;
    return run;
}

Error reader_failure(ReaderRun const& run)
{
    auto const& errors = run.errors;
    if (auto const mark = errors.rfind(failure_mark); mark != std::string::npos) {
        auto const from = mark + failure_mark.size();
        // Parsed without exceptions, so a line that is not JSON fails is_object; a mark with no
        // break after it reads to the end.
        auto const told = json::parse(errors.substr(from, errors.find('\n', from) - from), nullptr, false);
        if (told.is_object() && told["text"].is_string() && told["kind"].is_number_integer())
            return Error { told["text"].get<std::string>(), static_cast<ErrorKind>(told["kind"].get<int>()) };
    }
    auto const signal = run.outcome.status.signal.value_or(0);
    // Out of memory: poppler's own allocator aborts, an allocation in C++ throws, or the system ends the process.
    bool const out_of_memory = errors.find("Out of memory") != std::string::npos
        || errors.find("bad_alloc") != std::string::npos || signal == SIGKILL;
    // A passed bound (the deadline, SIGXCPU, memory) reads as a page too large; anything else,
    // such as another signal, as a damaged file.
    if (run.outcome.timed_out || signal == SIGXCPU || out_of_memory)
        return Error { page_too_large, ErrorKind::Unprocessable };
    return Error { damaged };
}

std::optional<int> run_as_pdf_reader(int argc, char** argv)
{
    // Nothing for a normal start, so the caller goes on as the engine; reader mode with the wrong
    // argument count exits with 2.
    if (argc < 2 || argv[1] != text_reader_mode)
        return std::nullopt;
    if (argc != 4)
        return 2;
    bound_reader_process();
    try {
        return read_text(argv[2], argv[3]);
    } catch (std::bad_alloc const&) {
        return tell_reader_failure({ page_too_large, ErrorKind::Unprocessable });
    }
}

Result<PdfText> read_pdf_text(
    std::filesystem::path const& path, std::optional<int> page_limit, std::function<bool(int, int)> const& progress)
{
    PdfText text;
    json done;
    bool broken = false;
    LineSplitter lines(longest_line);
    auto const take = [&](std::string_view line) {
        // A line that is not JSON parses to a value with none of these keys and so marks the
        // output broken.
        auto const message = json::parse(line, nullptr, false);
        try {
            if (message.contains("of"))
                return !progress || progress(message.at("page").get<int>(), message.at("of").get<int>());
            if (message.contains("read"))
                text.pages.push_back(page_from(message["read"]));
            else if (message.contains("done"))
                done = message["done"];
            else
                broken = true;
        } catch (json::exception const&) {
            broken = true;
        }
        return true;
    };
    auto run = run_pdf_reader(
        { std::string(text_reader_mode), path.string(), page_limit ? std::to_string(*page_limit) : "all" },
        [&](std::string_view bytes) {
            bool going_on = true;
            // Once a line answers false, the && keeps later lines of the same chunk from being
            // taken.
            lines.feed(bytes, [&](std::string_view line) { going_on = going_on && take(line); });
            return going_on;
        });
    if (!run)
        return run.error();
    // Checked before the exit status: a reader the engine killed ends with SIGKILL, which
    // reader_failure would report as out of memory.
    if (run->stopped)
        return Error { reading_stopped };
    if (!run->outcome.status.success())
        return reader_failure(*run);
    if (broken || !done.is_object())
        return Error { damaged };
    try {
        text.title = done.at("title").get<std::string>();
        text.authors = done.at("authors").get<std::vector<std::string>>();
        // A null year stays unset.
        if (done.at("year").is_number_integer())
            text.year = done["year"].get<int>();
        text.first_page_title = done.at("first_page_title").get<std::string>();
        text.first_page_authors = done.at("first_page_authors").get<std::vector<std::string>>();
        text.page_count = done.at("page_count").get<int>();
        if (done.at("pages").get<std::size_t>() != text.pages.size())
            return Error { damaged };
    } catch (json::exception const&) {
        return Error { damaged };
    }
    return text;
}

}
