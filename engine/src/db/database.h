#pragma once
// The engine's one SQLite connection: WAL journal, numbered migrations under PRAGMA user_version, statements with
// bound parameters only. Handler threads share the connection: hold `lock()` across every use of it; it is taken in
// turn, so a long writer that unlocks between batches lets every waiting request in first.
#include "base/result.h"
#include "db/fair_mutex.h"
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace fenk::engine {

class Statement {
public:
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    ~Statement();

    // Parameters count from 1, as in the SQL text ("?1").
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t number);
    Statement& bind_null(int index);
    // NULL for an absent value.
    Statement& bind_optional(int index, std::optional<std::string> const& text);
    Statement& bind_optional(int index, std::optional<std::int64_t> number);

    // True while a row is available; false when done or failed (then `status()` holds the error).
    bool step();
    Result<void> status() const;
    // Steps to the end: for statements that return no rows.
    Result<void> execute();
    // Ready to run again with new bindings (the old ones stay until replaced).
    void reset();

    std::string text(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    bool is_null(int column) const;
    // Nothing for NULL.
    std::optional<std::string> optional_text(int column) const;
    std::optional<std::int64_t> optional_integer(int column) const;

private:
    friend class Database;
    Statement(sqlite3_stmt*, sqlite3*);
    sqlite3_stmt* m_statement;
    sqlite3* m_connection;
    std::optional<Error> m_error;
};

// Every row a statement gives, each made by `read`; the statement's error when a step failed.
template <class Read> auto read_rows(Statement& select, Read read) -> Result<std::vector<decltype(read(select))>>
{
    std::vector<decltype(read(select))> rows;
    while (select.step())
        rows.push_back(read(select));
    if (auto status = select.status(); !status)
        return status.error();
    return rows;
}

// The first row a statement gives, made by `read`; nothing when there is none.
template <class Read> auto read_first(Statement& select, Read read) -> Result<std::optional<decltype(read(select))>>
{
    if (!select.step()) {
        if (auto status = select.status(); !status)
            return status.error();
        return std::optional<decltype(read(select))>();
    }
    return std::optional(read(select));
}

// Whether a statement gives any row.
inline Result<bool> has_row(Statement& select)
{
    auto found = read_first(select, [](Statement const&) { return true; });
    if (!found)
        return found.error();
    return found->has_value();
}

class Database {
public:
    // Opens (creating) the file, switches to WAL and applies every migration it has not seen yet.
    static Result<std::unique_ptr<Database>> open(
        std::filesystem::path const&, std::span<char const* const> migrations);
    ~Database();

    [[nodiscard]] std::unique_lock<FairMutex> lock() { return std::unique_lock(m_mutex); }
    // Whether other threads wait for `lock()`, which the caller holds.
    bool others_waiting() { return m_mutex.queued() > 1; }

    Result<Statement> prepare(std::string_view sql);
    Result<void> execute(std::string_view sql); // One or more statements without parameters.
    std::int64_t user_version();
    // The rowid of the connection's latest INSERT.
    std::int64_t last_insert_rowid();
    // For long writes that reach pages all over the file (imports): a larger page cache, and checkpoints of the
    // write-ahead log further apart, so that a page written in commit after commit is copied into the file once.
    // Each `begin_bulk_writes` is matched by an `end_bulk_writes`, the last of which gives the memory back. Hold
    // `lock()` for both.
    void begin_bulk_writes();
    void end_bulk_writes();

    // BEGIN IMMEDIATE now; ROLLBACK unless `commit` succeeded. Hold `lock()` for its whole life.
    class Transaction {
    public:
        static Result<Transaction> begin(Database&);
        Transaction(Transaction&&) noexcept;
        ~Transaction();
        Result<void> commit();

    private:
        explicit Transaction(Database* database)
            : m_database(database)
        {
        }
        Database* m_database;
    };

private:
    explicit Database(sqlite3* connection)
        : m_connection(connection)
    {
    }
    Result<void> migrate(std::span<char const* const> migrations);

    sqlite3* m_connection;
    FairMutex m_mutex;
    int m_bulk_writers = 0;
    std::int64_t m_cache_size = 0; // PRAGMA cache_size and wal_autocheckpoint before the bulk writes.
    std::int64_t m_checkpoint_pages = 0;
};

}
