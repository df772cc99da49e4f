#pragma once
// The shape manuscripts and reviews share: a table of records the user names, then edits member by member. A row holds
// its id, a title that is never blank, text members that may be null, and when it was created and last updated; `seq`
// keeps the order the records were made in. One `RecordTable` describes such a table for its store (the rows) and for
// its routes (the JSON they read and answer).
#include "base/result.h"
#include "db/database.h"
#include "http/body.h"
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fenk::engine {

// A text member beside the title: its name is its column and its JSON member.
struct RecordMember {
    enum class SetBy {
        CreateOrUpdate,
        UpdateOnly,
    };
    enum class Holds {
        Text,
        Path, // A file or folder: refused when it holds U+0000.
    };
    char const* name;
    SetBy set_by = SetBy::CreateOrUpdate;
    Holds holds = Holds::Text;
};

// What a create or an update writes: the title, and the members sent, each with its value or null. An update leaves
// the title and every member not sent as they are.
struct RecordFields {
    std::optional<std::string> title;
    std::vector<std::pair<std::string, std::optional<std::string>>> members;

    // Nullopt when the member was not sent; a held nullopt when it was sent as null.
    TextChange member(std::string_view name) const;
};

// The table apart from its record type: its SQL, and the bodies its routes read.
class RecordShape {
public:
    RecordShape(std::string table, std::string id_column, std::string noun, std::vector<RecordMember> members);

    std::string const& table() const { return m_table; }
    // "<noun> not found".
    Error not_found() const;

    // A new record: a title that is not blank ("title is required"), and the members a new record may be given.
    Result<RecordFields> new_record(nlohmann::json const& body) const;
    // A partial update: the members sent; a title sent may be neither null nor blank.
    Result<RecordFields> changes(nlohmann::json const& body) const;

    // Deletes the record, after its rows in `linked` (tables keyed by the same id column). The caller holds the
    // database lock, and a transaction when `linked` is not empty.
    Result<void> erase_row(Database&, std::string_view id, std::initializer_list<char const*> linked = {}) const;

protected:
    std::string const& id_column() const { return m_id_column; }
    std::string const& noun() const { return m_noun; }
    char const* member_name(std::size_t index) const { return m_members[index].name; }
    // Every column, in the order `RecordTable::read` reads them; no WHERE yet.
    std::string const& select() const { return m_select; }
    // The caller holds the database lock.
    Result<void> insert_row(Database&, std::string_view id, RecordFields const&) const;
    // Also stamps updated_at. The caller holds the database lock.
    Result<void> update_row(Database&, std::string_view id, RecordFields const&) const;

private:
    std::string m_table;
    std::string m_id_column;
    std::string m_noun;
    std::vector<RecordMember> m_members;
    std::string m_select;
};

// `Record` keeps its id in the member named at construction, then `title`, one `std::optional<std::string>` per text
// member, `created_at` and `updated_at`.
template <class Record> class RecordTable : public RecordShape {
public:
    using Text = std::optional<std::string> Record::*;
    struct Member {
        RecordMember member;
        Text value;
    };

    RecordTable(std::string table, std::string id_column, std::string noun, std::string Record::*id,
        std::vector<Member> const& members)
        : RecordShape(std::move(table), std::move(id_column), std::move(noun), names(members))
        , m_id(id)
    {
        for (auto const& member : members)
            m_values.push_back(member.value);
    }

    Record read(Statement const& row) const
    {
        Record record;
        record.*m_id = row.text(0);
        record.title = row.text(1);
        int column = 2;
        for (auto const value : m_values)
            record.*value = row.optional_text(column++);
        record.created_at = row.text(column++);
        record.updated_at = row.text(column);
        return record;
    }

    // Every record, newest first.
    Result<std::vector<Record>> list(Database& database) const
    {
        auto reading = database.read();
        auto select_all = database.prepare(select() + " ORDER BY seq DESC");
        if (!select_all)
            return select_all.error();
        return read_rows(*select_all, [this](Statement const& row) { return read(row); });
    }

    // Nullopt for an unknown id. The caller holds a lock.
    Result<std::optional<Record>> find(Database& database, std::string_view id) const
    {
        auto select_one = database.prepare(select() + " WHERE " + id_column() + " = ?1");
        if (!select_one)
            return select_one.error();
        select_one->bind(1, id);
        return read_first(*select_one, [this](Statement const& row) { return read(row); });
    }

    // Inserts the record and reads it back. The caller holds the database lock.
    Result<Record> insert(Database& database, std::string_view id, RecordFields const& fields) const
    {
        if (auto inserted = insert_row(database, id, fields); !inserted)
            return inserted.error();
        auto created = find(database, id);
        if (!created)
            return created.error();
        if (!*created)
            return Error { "cannot create the " + noun() + ": the new record is missing" };
        return std::move(**created);
    }

    // The whole record after the change; nullopt for an unknown id. The caller holds the database lock.
    Result<std::optional<Record>> update(Database& database, std::string_view id, RecordFields const& changes) const
    {
        if (auto updated = update_row(database, id, changes); !updated)
            return updated.error();
        return find(database, id);
    }

    // Every member, a null one as null.
    nlohmann::json json(Record const& record) const
    {
        nlohmann::json out { { id_column(), record.*m_id }, { "title", record.title },
            { "created_at", record.created_at }, { "updated_at", record.updated_at } };
        for (std::size_t index = 0; index < m_values.size(); ++index) {
            auto const& value = record.*m_values[index];
            out[member_name(index)] = value ? nlohmann::json(*value) : nlohmann::json(nullptr);
        }
        return out;
    }

private:
    static std::vector<RecordMember> names(std::vector<Member> const& members)
    {
        std::vector<RecordMember> out;
        for (auto const& member : members)
            out.push_back(member.member);
        return out;
    }

    std::string Record::*m_id;
    std::vector<Text> m_values;
};

}
