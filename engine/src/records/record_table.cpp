#include "records/record_table.h"

namespace fenk::engine {

static bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

TextChange RecordFields::member(std::string_view name) const
{
    for (auto const& [sent, value] : members)
        if (sent == name)
            return value;
    return std::nullopt;
}

RecordShape::RecordShape(std::string table, std::string id_column, std::string noun, std::vector<RecordMember> members)
    : m_table(std::move(table))
    , m_id_column(std::move(id_column))
    , m_noun(std::move(noun))
    , m_members(std::move(members))
{
    m_select = "SELECT " + m_id_column + ", title";
    for (auto const& member : m_members)
        m_select += std::string(", ") + member.name;
    m_select += ", created_at, updated_at FROM " + m_table;
}

Error RecordShape::not_found() const { return Error { m_noun + " not found", ErrorKind::NotFound }; }

Result<RecordFields> RecordShape::new_record(nlohmann::json const& body) const
{
    auto title = text_member(body, "title");
    if (!title)
        return title.error();
    if (is_blank(*title))
        return Error { "title is required", ErrorKind::InvalidInput };
    RecordFields fields { .title = std::move(*title), .members = {} };
    for (auto const& member : m_members) {
        if (member.set_by == RecordMember::SetBy::UpdateOnly)
            continue;
        auto value = member.holds == RecordMember::Holds::Path ? optional_path_member(body, member.name)
                                                               : optional_text_member(body, member.name);
        if (!value)
            return value.error();
        fields.members.emplace_back(member.name, std::move(*value));
    }
    return fields;
}

Result<RecordFields> RecordShape::changes(nlohmann::json const& body) const
{
    auto title = text_update_member(body, "title");
    if (!title)
        return title.error();
    if (*title && is_blank(**title))
        return Error { "title is required", ErrorKind::InvalidInput };
    RecordFields fields { .title = std::move(*title), .members = {} };
    for (auto const& member : m_members) {
        auto change = member.holds == RecordMember::Holds::Path ? path_change_member(body, member.name)
                                                                : text_change_member(body, member.name);
        if (!change)
            return change.error();
        if (*change)
            fields.members.emplace_back(member.name, std::move(**change));
    }
    return fields;
}

// Column names come from the table's own list only; values are bound.
Result<void> RecordShape::insert_row(Database& database, std::string_view id, RecordFields const& fields) const
{
    std::string columns = m_id_column + ", title";
    std::string places = "?1, ?2";
    std::vector<std::optional<std::string>> values;
    for (auto const& member : m_members) {
        if (member.set_by == RecordMember::SetBy::UpdateOnly)
            continue;
        columns += std::string(", ") + member.name;
        values.push_back(fields.member(member.name).value_or(std::nullopt));
        places += ", ?" + std::to_string(values.size() + 2);
    }
    auto insert = database.prepare("INSERT INTO " + m_table + " (" + columns + ") VALUES (" + places + ")");
    if (!insert)
        return insert.error();
    insert->bind(1, id).bind(2, fields.title.value_or(""));
    int index = 3;
    for (auto const& value : values)
        insert->bind_optional(index++, value);
    return insert->execute();
}

Result<void> RecordShape::update_row(Database& database, std::string_view id, RecordFields const& changes) const
{
    std::string sql = "UPDATE " + m_table + " SET updated_at = strftime('%Y-%m-%d %H:%M:%S', 'now')";
    std::vector<std::optional<std::string>> values;
    if (changes.title) {
        values.emplace_back(*changes.title);
        sql += ", title = ?" + std::to_string(values.size());
    }
    for (auto const& member : m_members) {
        auto change = changes.member(member.name);
        if (!change)
            continue;
        values.push_back(std::move(*change));
        sql += std::string(", ") + member.name + " = ?" + std::to_string(values.size());
    }
    sql += " WHERE " + m_id_column + " = ?" + std::to_string(values.size() + 1);
    auto statement = database.prepare(sql);
    if (!statement)
        return statement.error();
    int index = 1;
    for (auto const& value : values)
        statement->bind_optional(index++, value);
    statement->bind(index, id);
    return statement->execute();
}

Result<void> RecordShape::erase_row(
    Database& database, std::string_view id, std::initializer_list<char const*> linked) const
{
    std::vector<std::string> tables(linked.begin(), linked.end());
    tables.push_back(m_table);
    for (auto const& table : tables) {
        auto statement = database.prepare("DELETE FROM " + table + " WHERE " + m_id_column + " = ?1");
        if (!statement)
            return statement.error();
        statement->bind(1, id);
        if (auto deleted = statement->execute(); !deleted)
            return deleted;
    }
    return {};
}

}
