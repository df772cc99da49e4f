#include "db/database.h"
#include <sqlite3.h>
#include <utility>

namespace fenk::engine {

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

Result<std::unique_ptr<Database>> Database::open(
    std::filesystem::path const& file, std::span<char const* const> migrations)
{
    sqlite3* connection = nullptr;
    int const flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &connection, flags, nullptr) != SQLITE_OK) {
        auto error = sqlite_error(connection, "cannot open the engine database");
        sqlite3_close(connection);
        return error;
    }
    std::unique_ptr<Database> database(new Database(connection));
    sqlite3_busy_timeout(connection, 5000);
    sqlite3_extended_result_codes(connection, 1);
    if (auto set_up = database->execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
        !set_up)
        return set_up.error();
    if (auto migrated = database->migrate(migrations); !migrated)
        return migrated.error();
    return database;
}

Database::~Database() { sqlite3_close_v2(m_connection); }

Result<Statement> Database::prepare(std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        return sqlite_error(m_connection, "cannot prepare a database statement");
    return Statement(statement, m_connection);
}

Result<void> Database::execute(std::string_view sql)
{
    std::string const text(sql);
    char* message = nullptr;
    if (sqlite3_exec(m_connection, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        Error error { "database statement failed: " + std::string(message ? message : sqlite3_errmsg(m_connection)) };
        sqlite3_free(message);
        return error;
    }
    return {};
}

std::int64_t Database::last_insert_rowid() { return sqlite3_last_insert_rowid(m_connection); }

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

std::int64_t Database::user_version()
{
    auto statement = prepare("PRAGMA user_version");
    if (!statement || !statement->step())
        return -1;
    return statement->integer(0);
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
