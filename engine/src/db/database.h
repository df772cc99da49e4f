#pragma once
// The engine's SQLite database: WAL journal, secure deletion, numbered migrations under PRAGMA user_version,
// statements with bound parameters only. One connection writes: hold `lock()` across every write; it is taken in turn, so a long writer
// that unlocks between batches lets every waiting request in first. Reads that need not see this thread's own
// writes hold `read()` instead and run on connections of their own beside the writer, as WAL allows.
//
// `prepare` and `execute` run on the connection this thread holds: the reader of a `read()`, else the writer.
// Never take `lock()` while holding `read()`: `lock_exclusive()` waits for every reader, so that would wait for ever.
#include "base/result.h"
#include "db/fair_mutex.h"
#include <condition_variable>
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
    // How long a read keeps its connection busy.
    enum class ReadLength {
        Short, // A record or a few.
        Long, // Over the whole library: searches, whole lists.
    };
    struct ReaderLimits {
        std::size_t readers; // Reader connections open at most; a read waits for one beyond that.
        // Long reads at once: fewer than the machine has cores, so that a short read always finds a core free.
        std::size_t long_reads;
        static ReaderLimits for_this_machine();
    };

    // Opens (creating) the file, switches to WAL and applies every migration it has not seen yet.
    static Result<std::unique_ptr<Database>> open(std::filesystem::path const&, std::span<char const* const> migrations,
        ReaderLimits = ReaderLimits::for_this_machine());
    ~Database();

    // Which connection this thread's statements run on, innermost lock first.
    struct Binding {
        Database const* database;
        sqlite3* connection;
        Binding* outer;
    };

    // The writer, held by this thread until the lock ends or `unlock`.
    class WriteLock {
    public:
        explicit WriteLock(Database&);
        WriteLock(WriteLock const&) = delete;
        WriteLock& operator=(WriteLock const&) = delete;
        ~WriteLock() { unlock(); }
        void unlock();

    private:
        Database& m_database;
        Binding m_binding;
        bool m_held = true;
    };
    [[nodiscard]] WriteLock lock() { return WriteLock(*this); }

    // A reader connection of this thread's own, in one read transaction for the lock's life: every statement sees
    // the data as it was committed when the first one ran, and none waits for the writer. Inside `lock()` it reads
    // on the writer, so this thread's own uncommitted writes stay visible.
    class ReadLock {
    public:
        explicit ReadLock(Database&, ReadLength = ReadLength::Short);
        ReadLock(ReadLock const&) = delete;
        ReadLock& operator=(ReadLock const&) = delete;
        ~ReadLock();

    private:
        Database& m_database;
        ReadLength m_length;
        Binding m_binding {};
        sqlite3* m_reader = nullptr; // Null: this thread already holds a connection, or none could be opened.
        std::optional<WriteLock> m_fallback;
    };
    [[nodiscard]] ReadLock read(ReadLength length = ReadLength::Short) { return ReadLock(*this, length); }

    // The writer, with every reader connection closed until the lock ends; reads wait meanwhile. After work that no
    // connection may keep old pages of (erasing the user's data), a checkpoint or VACUUM on the writer then meets no
    // reader that holds them.
    class ExclusiveLock {
    public:
        explicit ExclusiveLock(Database&);
        ExclusiveLock(ExclusiveLock const&) = delete;
        ExclusiveLock& operator=(ExclusiveLock const&) = delete;
        ~ExclusiveLock();

    private:
        WriteLock m_write;
        Database& m_database;
    };
    [[nodiscard]] ExclusiveLock lock_exclusive() { return ExclusiveLock(*this); }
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
    // Between the batches of a long write: once the write-ahead log has grown past `bytes`, it is copied into the
    // file and emptied, waiting a moment for readers of older pages. Without it a log that readers keep in use grows
    // with every batch. Hold `lock()`, with no transaction open; a statement still stepping on the writer is reset.
    void keep_log_within(std::uintmax_t bytes);

    // After an erase: rebuilds the file without the pages deleted rows left, then writes the WAL back and empties
    // it, so nothing deleted stays readable in either file. Hold `lock()` (or `lock_exclusive()`, which also closes
    // this database's readers), with no transaction open; waits up to the busy time-out for other readers.
    Result<void> scrub();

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
    Database(std::filesystem::path file, sqlite3* connection, ReaderLimits limits)
        : m_file(std::move(file))
        , m_connection(connection)
        , m_limits(limits)
    {
    }
    Result<void> migrate(std::span<char const* const> migrations);
    // The connection statements of this thread run on.
    sqlite3* connection() const;
    // An idle reader, or a new one while fewer than the limit are open; null when none can be opened.
    sqlite3* take_reader(ReadLength);
    void give_back(sqlite3* reader, ReadLength);

    std::filesystem::path m_file;
    sqlite3* m_connection;
    FairMutex m_mutex;

    std::mutex m_readers_mutex;
    std::condition_variable m_long_turn; // A long read may start.
    std::condition_variable m_reader_free; // A reader is idle or may be opened, or readers were closed.
    std::vector<sqlite3*> m_idle_readers;
    std::size_t m_open_readers = 0;
    std::uint64_t m_long_tickets = 0; // Long reads that asked for a turn.
    std::uint64_t m_long_ended = 0; // Long reads that ended.
    ReaderLimits m_limits;
    bool m_readers_closed = false; // While an exclusive lock is held.
    int m_bulk_writers = 0;
    std::int64_t m_cache_size = 0; // PRAGMA cache_size and wal_autocheckpoint before the bulk writes.
    std::int64_t m_checkpoint_pages = 0;
};

}
