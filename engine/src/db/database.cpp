#include "db/database.h"
#include "db/cjk_tokenizer.h"
#include <algorithm>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <utility>

namespace fenk::engine {

static thread_local Database::Binding* t_binding = nullptr;

static void bind_thread(Database::Binding& binding)
{
    binding.outer = t_binding;
    t_binding = &binding;
}

// Locks end in the reverse order they began on their thread, save an early `unlock`.
static void unbind_thread(Database::Binding& binding)
{
    for (auto** link = &t_binding; *link; link = &(*link)->outer) {
        if (*link == &binding) {
            *link = binding.outer;
            return;
        }
    }
}

static Error sqlite_error(sqlite3* connection, std::string_view what)
{
    return Error { std::string(what) + ": " + (connection ? sqlite3_errmsg(connection) : "out of memory") };
}

Statement::Statement(sqlite3_stmt* statement, sqlite3* connection)
    : m_statement(statement)
    , m_connection(connection)
{
}

Statement::Statement(Statement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
    , m_connection(other.m_connection)
    , m_error(std::move(other.m_error))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_connection = other.m_connection;
        m_error = std::move(other.m_error);
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(m_statement); }

Statement& Statement::bind(int index, std::string_view text)
{
    if (sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        m_error = sqlite_error(m_connection, "cannot bind a value");
    return *this;
}

Statement& Statement::bind(int index, std::int64_t number)
{
    if (sqlite3_bind_int64(m_statement, index, number) != SQLITE_OK)
        m_error = sqlite_error(m_connection, "cannot bind a value");
    return *this;
}

Statement& Statement::bind_null(int index)
{
    if (sqlite3_bind_null(m_statement, index) != SQLITE_OK)
        m_error = sqlite_error(m_connection, "cannot bind a value");
    return *this;
}

bool Statement::step()
{
    if (m_error)
        return false;
    int const code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code != SQLITE_DONE)
        m_error = sqlite_error(m_connection, "database statement failed");
    return false;
}

Result<void> Statement::status() const
{
    if (m_error)
        return *m_error;
    return {};
}

Result<void> Statement::execute()
{
    while (step()) { }
    return status();
}

std::string Statement::text(int column) const
{
    auto const* bytes = reinterpret_cast<char const*>(sqlite3_column_text(m_statement, column));
    return bytes ? std::string(bytes, sqlite3_column_bytes(m_statement, column)) : std::string();
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(m_statement, column); }

double Statement::real(int column) const { return sqlite3_column_double(m_statement, column); }

void Statement::reset()
{
    sqlite3_reset(m_statement);
    m_error.reset();
}

bool Statement::is_null(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

std::optional<std::string> Statement::optional_text(int column) const
{
    if (is_null(column))
        return std::nullopt;
    return text(column);
}

std::optional<std::int64_t> Statement::optional_integer(int column) const
{
    if (is_null(column))
        return std::nullopt;
    return integer(column);
}

Statement& Statement::bind_optional(int index, std::optional<std::string> const& text)
{
    return text ? bind(index, *text) : bind_null(index);
}

Statement& Statement::bind_optional(int index, std::optional<std::int64_t> number)
{
    return number ? bind(index, *number) : bind_null(index);
}

Database::ReaderLimits Database::ReaderLimits::for_this_machine()
{
    auto const cores = std::max(std::thread::hardware_concurrency(), 1u);
    return { .readers = 16, .long_reads = std::max(cores, 3u) - 2 };
}

// SQLite counts every allocation under one process-wide mutex unless told not to; with reads on connections of
// their own, that mutex was what concurrent searches waited on. Set before SQLite's first use.
static void configure_sqlite_once()
{
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// How long a statement waits for a lock another connection holds.
static constexpr int busy_milliseconds = 5000;

static Result<sqlite3*> open_connection(std::filesystem::path const& file, int flags)
{
    configure_sqlite_once();
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(file.c_str(), &connection, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        auto error = sqlite_error(connection, "cannot open the engine database");
        sqlite3_close(connection);
        return error;
    }
    sqlite3_busy_timeout(connection, busy_milliseconds);
    sqlite3_extended_result_codes(connection, 1);
    if (!register_cjk_tokenizer(connection)) {
        auto error = sqlite_error(connection, "cannot set up full-text search");
        sqlite3_close(connection);
        return error;
    }
    return connection;
}

Result<std::unique_ptr<Database>> Database::open(
    std::filesystem::path const& file, std::span<char const* const> migrations, ReaderLimits limits)
{
    auto connection = open_connection(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!connection)
        return connection.error();
    limits.readers = std::max<std::size_t>(limits.readers, 1);
    limits.long_reads = std::clamp<std::size_t>(limits.long_reads, 1, limits.readers);
    std::unique_ptr<Database> database(new Database(file, *connection, limits));
    // Deleted rows are overwritten in place, not left in free pages for anyone who reads the file.
    if (auto set_up = database->execute(
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA secure_delete=ON;");
        !set_up)
        return set_up.error();
    // A log an engine killed mid-write left keeps its size until a clean stop (a large import lets it reach 64 MiB):
    // it is copied into the file and emptied now, while nothing else reads.
    (void)database->execute("PRAGMA wal_checkpoint(TRUNCATE)");
    if (auto migrated = database->migrate(migrations); !migrated)
        return migrated.error();
    return database;
}

Database::~Database()
{
    for (auto* reader : m_idle_readers)
        sqlite3_close_v2(reader);
    sqlite3_close_v2(m_connection);
}

sqlite3* Database::connection() const
{
    for (auto const* binding = t_binding; binding; binding = binding->outer)
        if (binding->database == this)
            return binding->connection;
    return m_connection;
}

// Two waits: for a long read's turn, then for a connection, woken one waiter at a time. One wait for both would wake
// every waiting thread at each returned connection, and a search returns many.
sqlite3* Database::take_reader(ReadLength length)
{
    bool const long_read = length == ReadLength::Long;
    std::unique_lock guard(m_readers_mutex);
    if (long_read) {
        // In the order they came, as the one connection served them before: none waits behind later ones.
        auto const ticket = m_long_tickets++;
        m_long_turn.wait(guard, [&] { return ticket < m_long_ended + m_limits.long_reads; });
    }
    m_reader_free.wait(
        guard, [&] { return !m_readers_closed && (!m_idle_readers.empty() || m_open_readers < m_limits.readers); });
    if (!m_idle_readers.empty()) {
        auto* reader = m_idle_readers.back();
        m_idle_readers.pop_back();
        return reader;
    }
    ++m_open_readers;
    guard.unlock();
    // Read-only: a statement that would write fails instead of racing the writer.
    auto reader = open_connection(m_file, SQLITE_OPEN_READONLY);
    if (reader)
        return *reader;
    guard.lock();
    --m_open_readers;
    m_reader_free.notify_one();
    if (long_read) {
        ++m_long_ended;
        m_long_turn.notify_all();
    }
    return nullptr;
}

void Database::give_back(sqlite3* reader, ReadLength length)
{
    bool closed;
    {
        std::lock_guard guard(m_readers_mutex);
        if (length == ReadLength::Long)
            ++m_long_ended;
        closed = m_readers_closed;
        if (closed) {
            sqlite3_close_v2(reader);
            --m_open_readers;
        } else {
            m_idle_readers.push_back(reader);
        }
    }
    if (length == ReadLength::Long)
        m_long_turn.notify_all();
    if (closed)
        m_reader_free.notify_all(); // The exclusive lock waits for the last one.
    else
        m_reader_free.notify_one();
}

Database::WriteLock::WriteLock(Database& database)
    : m_database(database)
    , m_binding { &database, database.m_connection, nullptr }
{
    m_database.m_mutex.lock();
    bind_thread(m_binding);
}

void Database::WriteLock::unlock()
{
    if (!std::exchange(m_held, false))
        return;
    unbind_thread(m_binding);
    m_database.m_mutex.unlock();
}

Database::ReadLock::ReadLock(Database& database, ReadLength length)
    : m_database(database)
    , m_length(length)
{
    // Inside another read it keeps that snapshot; inside `lock()` this thread's own writes must stay visible.
    for (auto const* binding = t_binding; binding; binding = binding->outer)
        if (binding->database == &database)
            return;
    m_reader = database.take_reader(length);
    if (!m_reader) {
        m_fallback.emplace(database);
        return;
    }
    m_binding = { &database, m_reader, nullptr };
    bind_thread(m_binding);
    (void)database.execute("BEGIN");
}

Database::ReadLock::~ReadLock()
{
    if (!m_reader)
        return;
    if (!m_database.execute("COMMIT"))
        (void)m_database.execute("ROLLBACK");
    unbind_thread(m_binding);
    m_database.give_back(m_reader, m_length);
}

Database::ExclusiveLock::ExclusiveLock(Database& database)
    : m_write(database)
    , m_database(database)
{
    std::unique_lock guard(database.m_readers_mutex);
    database.m_readers_closed = true;
    // Readers in use close as they come back.
    database.m_reader_free.wait(guard, [&] { return database.m_open_readers == database.m_idle_readers.size(); });
    for (auto* reader : database.m_idle_readers)
        sqlite3_close_v2(reader);
    database.m_idle_readers.clear();
    database.m_open_readers = 0;
}

Database::ExclusiveLock::~ExclusiveLock()
{
    {
        std::lock_guard guard(m_database.m_readers_mutex);
        m_database.m_readers_closed = false;
    }
    m_database.m_reader_free.notify_all();
}

Result<Statement> Database::prepare(std::string_view sql)
{
    auto* connection = this->connection();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        return sqlite_error(connection, "cannot prepare a database statement");
    return Statement(statement, connection);
}

Result<void> Database::execute(std::string_view sql)
{
    auto* connection = this->connection();
    std::string const text(sql);
    char* message = nullptr;
    if (sqlite3_exec(connection, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        Error error { "database statement failed: " + std::string(message ? message : sqlite3_errmsg(connection)) };
        sqlite3_free(message);
        return error;
    }
    return {};
}

std::int64_t Database::last_insert_rowid() { return sqlite3_last_insert_rowid(connection()); }

// A 16 MiB cache rather than SQLite's 2 MiB: a large import's lookups and inserts reach most pages of the papers'
// indexes, which were otherwise read from the file again and again. Its commits rewrite most of those pages each
// time; a checkpoint every 64 MiB of log rather than every 4 copies each into the file once for several commits.
void Database::begin_bulk_writes()
{
    if (m_bulk_writers++ > 0)
        return;
    auto const pragma = [&](char const* name) -> std::int64_t {
        auto value = prepare(std::string("PRAGMA ") + name);
        return value && value->step() ? value->integer(0) : 0;
    };
    m_cache_size = pragma("cache_size");
    m_checkpoint_pages = pragma("wal_autocheckpoint");
    // Settings left as they were only cost speed.
    (void)execute("PRAGMA cache_size = -16384; PRAGMA wal_autocheckpoint = 16384");
}

void Database::end_bulk_writes()
{
    if (--m_bulk_writers > 0)
        return;
    if (m_cache_size != 0)
        (void)execute("PRAGMA cache_size = " + std::to_string(m_cache_size));
    if (m_checkpoint_pages != 0)
        (void)execute("PRAGMA wal_autocheckpoint = " + std::to_string(m_checkpoint_pages));
}

void Database::keep_log_within(std::uintmax_t bytes)
{
    std::error_code unknown;
    auto const size = std::filesystem::file_size(m_file.string() + "-wal", unknown);
    if (unknown || size <= bytes)
        return;
    // A statement of the writer's left stepping keeps its read of the log open, which no checkpoint can then empty.
    auto* const writer = connection();
    for (auto* statement = sqlite3_next_stmt(writer, nullptr); statement;
         statement = sqlite3_next_stmt(writer, statement))
        if (sqlite3_stmt_busy(statement))
            sqlite3_reset(statement);
    // Readers of older pages are waited for briefly, as the caller holds the writer: one that outlasts the wait only
    // puts the emptying off to a later batch.
    sqlite3_busy_timeout(connection(), 200);
    (void)execute("PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_busy_timeout(connection(), busy_milliseconds);
}

std::int64_t Database::user_version()
{
    auto statement = prepare("PRAGMA user_version");
    if (!statement || !statement->step())
        return -1;
    return statement->integer(0);
}

Result<void> Database::scrub()
{
    if (auto vacuumed = execute("VACUUM"); !vacuumed)
        return vacuumed;
    // TRUNCATE leaves the WAL empty; its old frames, which held the deleted rows, go with it.
    auto checkpoint = prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!checkpoint)
        return checkpoint.error();
    if (!checkpoint->step())
        return checkpoint->status();
    if (checkpoint->integer(0) != 0)
        return Error { "the engine database's journal is still in use" };
    return {};
}

// Migration N (1-based) brings user_version from N-1 to N; each runs in its own transaction with its bump.
Result<void> Database::migrate(std::span<char const* const> migrations)
{
    auto const current = user_version();
    if (current < 0)
        return Error { "cannot read the engine database version" };
    if (static_cast<std::size_t>(current) > migrations.size())
        return Error { "the engine database was written by a newer engine (version " + std::to_string(current) + ")" };
    for (auto version = static_cast<std::size_t>(current); version < migrations.size(); ++version) {
        auto transaction = Transaction::begin(*this);
        if (!transaction)
            return transaction.error();
        if (auto applied = execute(migrations[version]); !applied)
            return Error { "cannot migrate the engine database to version " + std::to_string(version + 1) + ": "
                + applied.error().text };
        if (auto bumped = execute("PRAGMA user_version = " + std::to_string(version + 1)); !bumped)
            return bumped.error();
        if (auto committed = transaction->commit(); !committed)
            return committed.error();
    }
    return {};
}

Result<Database::Transaction> Database::Transaction::begin(Database& database)
{
    if (auto begun = database.execute("BEGIN IMMEDIATE"); !begun)
        return begun.error();
    return Transaction(&database);
}

Database::Transaction::Transaction(Transaction&& other) noexcept
    : m_database(std::exchange(other.m_database, nullptr))
{
}

Database::Transaction::~Transaction()
{
    if (m_database)
        (void)m_database->execute("ROLLBACK");
}

Result<void> Database::Transaction::commit()
{
    auto* database = std::exchange(m_database, nullptr);
    auto committed = database->execute("COMMIT");
    if (!committed)
        (void)database->execute("ROLLBACK");
    return committed;
}

}
