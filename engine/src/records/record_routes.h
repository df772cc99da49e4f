#pragma once
// The routes every table of records answers: list at `path`, create there, update and remove at `path/{id}`.
#include "http/body.h"
#include "http/router.h"
#include "records/record_table.h"
#include <string>

namespace fenk::engine {

// `Store` gives list(), create(RecordFields const&), update(id, RecordFields const&) and remove(id), answering as
// `RecordTable`'s own do; removing an unknown record is not an error. Both must outlive the router.
template <class Record, class Store>
void add_record_routes(Router& router, std::string const& path, RecordTable<Record> const& table, Store& store)
{
    router.add("GET", path, [&table, &store](Request const&, RouteParams const&) {
        auto records = store.list();
        if (!records)
            return Reply::failure(records.error(), FailedAs::EngineError);
        auto items = nlohmann::json::array();
        for (auto const& record : *records)
            items.push_back(table.json(record));
        return Reply::json({ { table.table(), std::move(items) } });
    });
    router.add("POST", path, [&table, &store](Request const& request, RouteParams const&) {
        auto body = parse_object(request);
        if (!body)
            return Reply::failure(body.error());
        auto fields = table.new_record(*body);
        if (!fields)
            return Reply::failure(fields.error());
        auto created = store.create(*fields);
        if (!created)
            return Reply::failure(created.error(), FailedAs::EngineError);
        return Reply::json(table.json(*created));
    });
    router.add("PATCH", path + "/{id}", [&table, &store](Request const& request, RouteParams const& params) {
        auto body = parse_object(request);
        if (!body)
            return Reply::failure(body.error());
        auto changes = table.changes(*body);
        if (!changes)
            return Reply::failure(changes.error());
        auto updated = store.update(params.at("id"), *changes);
        if (!updated)
            return Reply::failure(updated.error(), FailedAs::EngineError);
        if (!*updated)
            return Reply::failure(table.not_found());
        return Reply::json(table.json(**updated));
    });
    router.add("DELETE", path + "/{id}", without_body([&store](RouteParams const& params) {
        if (auto removed = store.remove(params.at("id")); !removed)
            return Reply::failure(removed.error(), FailedAs::EngineError);
        return Reply::no_content();
    }));
}

}
