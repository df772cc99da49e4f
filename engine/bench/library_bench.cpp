// Prints how fast the real engine imports a 5000-entry BibTeX file, lists the library, stays responsive while
// importing, and searches 10 000 papers compared with the same FTS5 query run directly on its database; then large
// imports, the 200,000-entry one beside what its search rows alone cost with the engine's tokenizer and without it.
#include "../tests/running_engine.h"
#include "db/cjk_tokenizer.h"
#include "db/full_text_query.h"
#include <fstream>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <thread>
#include <vector>

using namespace fenk::engine::testing;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// Measured on the steady clock and returned as a double, so sub-millisecond timings keep their
// fraction.
double milliseconds_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The engine's own database, opened as the engine opens it: its indexes' "cjk" tokenizer registered, or every query
// on them fails at prepare. Exits on any failure: a figure from a statement that never ran measures nothing.
sqlite3* open_directly(std::filesystem::path const& path, int flags = SQLITE_OPEN_READONLY)
{
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, flags, nullptr) != SQLITE_OK
        || !fenk::engine::register_cjk_tokenizer(database)) {
        // sqlite3_open_v2 leaves the handle null only when it could not allocate one; on other
        // failures the handle carries SQLite's message.
        std::printf("cannot open %s: %s\n", path.c_str(), database ? sqlite3_errmsg(database) : "out of memory");
        std::exit(1);
    }
    return database;
}

// Prepares `sql` or exits, so callers can step the result without checking it; the caller
// finalizes it.
sqlite3_stmt* prepared(sqlite3* database, char const* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::printf("cannot prepare %s: %s\n", sql, sqlite3_errmsg(database));
        std::exit(1);
    }
    return statement;
}

// Runs `sql` with no row callback and exits on the first failure, printing SQLite's message when
// it gave one.
void executed(sqlite3* database, char const* sql)
{
    char* failure = nullptr;
    if (sqlite3_exec(database, sql, nullptr, nullptr, &failure) != SQLITE_OK) {
        std::printf("cannot run %s: %s\n", sql, failure ? failure : "");
        std::exit(1);
    }
}

// Steps until no rows are left and discards them. Ending on anything but SQLITE_DONE ends the
// program; the caller resets or finalizes the statement.
void stepped_to_end(sqlite3* database, sqlite3_stmt* statement)
{
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) { }
    if (status != SQLITE_DONE) {
        std::printf("statement failed: %s\n", sqlite3_errmsg(database));
        std::exit(1);
    }
}

// Seconds to write `count` papers' rows of the metadata index with `tokenizer`, in one transaction, into a fresh
// database: what an import's search rows cost, apart from the rest of the import.
double search_rows_seconds(std::filesystem::path const& folder, char const* tokenizer, int count)
{
    // The file name comes from the tokenizer's first letter, so the two runs write separate
    // databases in one folder. For example, "cjk porter …" gives rows-cjk.sqlite3 and "porter …"
    // gives rows-plain.sqlite3.
    auto const path = folder / (std::string("rows-") + (tokenizer[0] == 'c' ? "cjk" : "plain") + ".sqlite3");
    // Opening through open_directly registers "cjk" before a table that names it is created.
    auto* database = open_directly(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    executed(database, (std::string("CREATE VIRTUAL TABLE paper_search USING fts5 (title, authors, venue, abstract, "
                                     "citekey, doi, tokenize = '")
                           + tokenizer + "')")
                           .c_str());
    // The clock starts once the table exists, so the figure covers only the inserts and the
    // commit.
    auto const started = Clock::now();
    // One transaction for all the rows; in autocommit mode each insert would commit by itself, and
    // the figure would measure commits rather than tokenizing.
    executed(database, "BEGIN");
    auto* insert = prepared(database, "INSERT INTO paper_search (rowid, title, authors, venue, abstract, citekey, doi) "
                                      "VALUES (?1, ?2, 'Ann Author Bo Other', ?3, '', ?4, '')");
    // Rows differ in title, venue (300 distinct values) and key. Authors is fixed in the SQL,
    // abstract and doi are empty, and index 0 gets rowid 1.
    for (int index = 0; index < count; ++index) {
        auto const title = "Finding number " + std::to_string(index);
        auto const venue = "Journal " + std::to_string(index % 300);
        auto const key = "entry" + std::to_string(index);
        sqlite3_bind_int64(insert, 1, index + 1);
        // SQLITE_TRANSIENT makes SQLite copy the text, since `title`, `venue` and `key` are
        // destroyed at the end of each pass.
        sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, venue.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, key.c_str(), -1, SQLITE_TRANSIENT);
        stepped_to_end(database, insert);
        // Reset lets the same statement run again; the next pass binds new values over the old
        // ones.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    executed(database, "COMMIT");
    // Taken before closing, so closing the database is not counted.
    auto const seconds = milliseconds_since(started) / 1000;
    sqlite3_close(database);
    return seconds;
}

// The machine's load over the last minute: figures taken on a busy machine are slower.
std::string load_average()
{
    // The first field of /proc/loadavg is the one-minute average. If the file cannot be read,
    // `one` stays empty and "unknown" is printed.
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one.empty() ? "unknown" : one;
}

// Returns `count` articles keyed key<first> to key<first+count-1>, so calls with ranges that do
// not overlap add distinct entries. The entries include a @string macro joined with #, nested
// braces, accented letters, LaTeX commands and math, so the import parses and cleans markup as
// well as storing rows. The words cycle with different periods (index % 12, /12, /7, /3), so
// titles and abstracts vary.
std::string bibtex_file(int first, int count)
{
    static constexpr char const* words[] = { "neural", "retrieval", "graph", "protein", "quantum", "language", "vision",
        "causal", "sparse", "robust", "federated", "diffusion" };
    // The macro is defined once at the top, and every journal field refers to it.
    std::string text = "@string{jml = \"Journal of Machine Learning\"}\n";
    for (int index = first; index < first + count; ++index) {
        text += "@article{key" + std::to_string(index) + ",\n  title = {{" + words[index % 12] + "} Methods for \\emph{"
            + words[(index / 12) % 12] + "} Analysis, Part " + std::to_string(index)
            + "},\n  author = {M{\\\"u}ller, J{\\\"o}rg and Doe, Jane and {Research Group " + std::to_string(index % 50)
            + "}},\n  journal = jml # { " + std::to_string(index % 40)
            + "},\n  year = " + std::to_string(1990 + index % 35) + ",\n  doi = {10.5555/bench." + std::to_string(index)
            + "},\n  abstract = {We study " + words[(index / 7) % 12] + " and " + words[(index / 3) % 12]
            + " with \\textbf{heavy} $O(n^2)$ markup -- and more.}\n}\n";
    }
    return text;
}

}

// The order is: a 5000-entry import while another thread probes the engine, then the list of 5000
// twice, then a second 5000-entry import. Next come the list of 10000 beside a direct select and
// the search beside direct FTS5. Last are the large imports, each in a fresh engine.
int main()
{
    TemporaryFolder const data("library-bench");
    RunningEngine engine(data.path);
    // A 120 s read time-out, so the client does not cut off the 5000-entry import or the later
    // lists.
    engine.client.set_read_timeout(120, 0);

    auto const first_file = bibtex_file(0, 5000);
    std::atomic<bool> importing = true;
    double slowest_other = 0;
    int other_requests = 0;
    // Probes on a connection of its own while the import runs, to show whether other requests wait
    // behind it. The job id need not exist: only the time to answer is kept, whatever the status.
    std::thread other([&] {
        httplib::Client probe("127.0.0.1", engine.port);
        while (importing) {
            auto const start = Clock::now();
            probe.Get(
                "/v1/jobs/j_0000000000000000", { { "Authorization", std::string("Bearer ") + test_session_token } });
            // slowest_other and other_requests are written only by this thread and read after the
            // join.
            slowest_other = std::max(slowest_other, milliseconds_since(start));
            ++other_requests;
        }
    });
    auto const start = Clock::now();
    auto const imported
        = engine.renderer("POST", "/v1/references/import", json { { "content", first_file }, { "format", "auto" } });
    auto const import_ms = milliseconds_since(start);
    // The probe is stopped before the result is checked, so the thread is joined on every path.
    importing = false;
    other.join();
    if (!imported) {
        std::printf("import failed: %s\n", httplib::to_string(imported.error()).c_str());
        return 1;
    }
    // For example, 5000 entries in 2500 ms give 5000 / 2.5 = 2000 entries/s.
    std::printf("import: %d entries (%.1f MB) in %.0f ms: %.0f entries/s (status %d)\n", 5000, first_file.size() / 1e6,
        import_ms, 5000 / (import_ms / 1000), imported->status);
    std::printf("other requests during the import: %d, slowest %.1f ms\n", other_requests, slowest_other);

    auto const list_start = Clock::now();
    auto const listed = engine.renderer("GET", "/v1/references");
    std::printf("list of 5000: %.1f ms (%zu bytes)\n", milliseconds_since(list_start), listed->body.size());
    // The same request again, so any one-time cost of the first one shows as the difference
    // between the two.
    auto const relist_start = Clock::now();
    engine.renderer("GET", "/v1/references");
    std::printf("list of 5000 again: %.1f ms\n", milliseconds_since(relist_start));

    // The second range, key5000 to key9999, brings the library to 10000 papers for the list and
    // search figures.
    engine.renderer(
        "POST", "/v1/references/import", json { { "content", bibtex_file(5000, 5000) }, { "format", "auto" } });
    // The list the Library opens with, beside the same rows selected directly and encoded as JSON: what the engine
    // adds to the database and the encoding it cannot do without.
    std::vector<double> lists;
    std::size_t list_bytes = 0;
    // Five rounds, sorted afterwards; index 2 is their median, which one slow round does not move.
    for (int round = 0; round < 5; ++round) {
        auto const list10_start = Clock::now();
        list_bytes = engine.renderer("GET", "/v1/references")->body.size();
        lists.push_back(milliseconds_since(list10_start));
    }
    std::ranges::sort(lists);
    std::vector<double> directs;
    for (int round = 0; round < 5; ++round) {
        // The open is outside the timed span, which covers prepare, stepping and JSON encoding.
        auto* database = open_directly(data.path / "engine.sqlite3");
        auto const direct_start = Clock::now();
        // Selects the library's papers, newest first, with each paper's count of manuscript_papers
        // rows.
        auto* statement = prepared(database,
            "SELECT p.paper_id, p.title, p.authors, p.year, p.venue, p.doi, p.abstract, p.citekey, p.cited_by_count, "
            "p.open_access_url, p.index_status, p.created_at, p.openalex_id, (SELECT COUNT(*) FROM manuscript_papers m "
            "WHERE m.paper_id = p.paper_id), p.text_status FROM papers p WHERE p.in_library = 1 ORDER BY p.created_at "
            "DESC, p.seq DESC");
        auto rows = json::array();
        int status = SQLITE_ROW;
        while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
            auto& row = rows.emplace_back(json::object());
            // Columns are encoded by their stored type: integers as numbers, NULL as null, and
            // everything else, reals included, as text.
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                auto const* name = sqlite3_column_name(statement, column);
                switch (sqlite3_column_type(statement, column)) {
                case SQLITE_INTEGER:
                    row[name] = sqlite3_column_int64(statement, column);
                    break;
                case SQLITE_NULL:
                    row[name] = nullptr;
                    break;
                default:
                    row[name] = reinterpret_cast<char const*>(sqlite3_column_text(statement, column));
                }
            }
        }
        if (status != SQLITE_DONE) {
            std::printf("the direct list failed: %s\n", sqlite3_errmsg(database));
            return 1;
        }
        sqlite3_finalize(statement);
        // The dump is built and then dropped; it is timed because the engine's reply has to be
        // encoded too.
        auto const body = json { { "references", std::move(rows) } }.dump();
        directs.push_back(milliseconds_since(direct_start));
        sqlite3_close(database);
    }
    std::ranges::sort(directs);
    // A ratio above 1 is what the engine adds beyond selecting and encoding; for example, 30 ms
    // against 20 ms gives 1.50.
    std::printf("list of 10000 (the Library's first request): engine %.1f ms (%.1f MB), direct select and JSON "
                "encoding %.1f ms, ratio %.2f\n",
        lists[2], list_bytes / 1e6, directs[2], lists[2] / directs[2]);

    std::string const text = "robust retrieval analysis";
    // The figure is the average of 50 searches; only the last round's hit count is kept.
    int const rounds = 50;
    std::size_t engine_hits = 0;
    auto const engine_start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        auto const reply = engine.renderer("POST", "/v1/references/search", json { { "query", text }, { "top_k", 20 } });
        if (!reply || reply->status != 200) {
            std::printf("the engine's search failed: %s\n", reply ? reply->body.c_str() : "no reply");
            return 1;
        }
        engine_hits = json_body(reply)["candidates"].size();
    }
    auto const engine_ms = milliseconds_since(engine_start) / rounds;

    auto* database = open_directly(data.path / "engine.sqlite3");
    // full_text_query turns the words into the text bound to MATCH, so the direct statement is not
    // given the raw words.
    auto const query = fenk::engine::full_text_query(text);
    std::size_t direct_hits = 0;
    auto const direct_start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        // Preparing and finalizing in each round puts the set-up cost into the direct figure as
        // well.
        auto* statement = prepared(database,
            "SELECT p.*, bm25(paper_search) AS rank FROM paper_search JOIN papers p ON p.seq = paper_search.rowid "
            "WHERE paper_search MATCH ?1 ORDER BY rank LIMIT 20");
        sqlite3_bind_text(statement, 1, query.c_str(), -1, SQLITE_TRANSIENT);
        direct_hits = 0;
        int status = SQLITE_ROW;
        while ((status = sqlite3_step(statement)) == SQLITE_ROW)
            ++direct_hits;
        if (status != SQLITE_DONE) {
            std::printf("the direct search failed: %s\n", sqlite3_errmsg(database));
            return 1;
        }
        sqlite3_finalize(statement);
    }
    auto const direct_ms = milliseconds_since(direct_start) / rounds;
    sqlite3_close(database);
    std::printf("search of 10000 papers: engine %.2f ms (%zu hits), direct FTS5 %.2f ms (%zu hits), ratio %.2f (goal "
                "at most 1.0)\n",
        engine_ms, engine_hits, direct_ms, direct_hits, engine_ms / direct_ms);

    // Imports the caller waits for with a 30 s time-out: records whose citation keys all share one base, and a
    // very large file. Meanwhile a request that needs the database comes every 100 ms, as a polling window's would.
    auto const timed_import = [&](char const* what, std::string const& content, char const* format) -> double {
        TemporaryFolder const folder("library-bench-import");
        RunningEngine fresh(folder.path);
        fresh.client.set_read_timeout(600, 0);
        std::atomic<bool> running = true;
        // Filled only by the poller and read only after the join.
        std::vector<double> waits;
        std::thread poller([&] {
            httplib::Client probe("127.0.0.1", fresh.port);
            while (running) {
                // The sleep comes before each probe, so probes start about 100 ms plus the
                // previous probe's latency apart.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                auto const start = Clock::now();
                probe.Get("/v1/jobs/j_0000000000000000",
                    { { "Authorization", std::string("Bearer ") + test_session_token } });
                waits.push_back(milliseconds_since(start));
            }
        });
        auto const began = Clock::now();
        auto const reply = fresh.renderer(
            "POST", "/v1/references/import", json { { "content", content }, { "format", format } });
        auto const seconds = milliseconds_since(began) / 1000;
        running = false;
        poller.join();
        // Counts 0 when there is no reply or the body has no "added".
        auto const added = reply ? json_body(reply).value("added", 0) : 0;
        std::printf("%s: %d added in %.1f s (status %d; the caller waits 30 s)\n", what, added, seconds,
            reply ? reply->status : 0);
        std::ranges::sort(waits);
        if (!waits.empty())
            std::printf("  a request every 100 ms meanwhile: %zu, median %.1f ms, slowest %.1f ms\n", waits.size(),
                waits[waits.size() / 2], waits.back());
        return seconds;
    };
    std::string same_base;
    // Every record has the same author, year and journal, and only the title differs.
    for (int index = 0; index < 8000; ++index)
        same_base += "TY  - JOUR\nAU  - Smith, John\nPY  - 2020\nTI  - Study of case " + std::to_string(index)
            + "\nJO  - Journal\nER  - \n";
    timed_import("8000 RIS records sharing one citation key base", same_base, "ris");
    std::string large;
    // Titles and journals follow the rows search_rows_seconds writes, so its figures can be set
    // beside this import.
    for (int index = 0; index < 200000; ++index)
        large += "@article{entry" + std::to_string(index) + ", title = {Finding number " + std::to_string(index)
            + "}, author = {Author, Ann and Other, Bo}, journal = {Journal " + std::to_string(index % 300)
            + "}, year = " + std::to_string(1950 + index % 70) + ", pages = {" + std::to_string(index % 900) + "--"
            + std::to_string(index % 900 + 9) + "}}\n";
    // The load average is read before and after, so a machine that got busy during the run shows
    // in the figures.
    auto const load_before = load_average();
    auto const large_seconds = timed_import("200000-entry BibTeX file", large, "bibtex");
    // Side by side: the whole import, and its search rows alone with the "cjk" tokenizer every connection registers
    // and with the tokenizer it wraps, on the same machine at the same time.
    TemporaryFolder const rows_folder("library-bench-rows");
    // "cjk" comes first and the rest of the string goes to the tokenizer it wraps; the second run
    // uses that tokenizer alone. Each run writes 200000 rows.
    auto const cjk_seconds = search_rows_seconds(rows_folder.path, "cjk porter unicode61 remove_diacritics 2", 200000);
    auto const plain_seconds = search_rows_seconds(rows_folder.path, "porter unicode61 remove_diacritics 2", 200000);
    std::printf("200000 entries side by side: the import %.1f s | its search rows alone: cjk tokenizer %.2f s, "
                "unicode61 alone %.2f s | load average %s before, %s after\n",
        large_seconds, cjk_seconds, plain_seconds, load_before.c_str(), load_average().c_str());
    // One entry with fields f0 to f299999; the closing brace and newline are added at the call.
    std::string wide = "@misc{wide, title = {Many fields}";
    for (int index = 0; index < 300000; ++index)
        wide += ", f" + std::to_string(index) + " = {" + std::to_string(index) + "}";
    timed_import("one entry with 300000 fields", wide + "}\n", "bibtex");
    return 0;
}
