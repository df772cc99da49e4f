#include "references/import_rollback.h"
#include "log/log.h"

namespace fenk::engine {

ImportRollback::ImportRollback(ReferenceStore& store, EraseGate& gate, std::vector<std::string> imports)
{
    if (imports.empty())
        return;
    m_thread = std::jthread([&store, &gate, imports = std::move(imports)](std::stop_token stop) {
        auto const pass = gate.enter();
        auto const stopped = [&] { return stop.stop_requested() || pass.stopped(); };
        for (auto const& import_id : imports) {
            if (auto removed = store.roll_back_import(import_id, stopped); !removed) {
                log_line("[engine] cannot remove an unfinished import: " + removed.error().text);
                return;
            }
        }
        if (!stopped())
            log_line("[engine] removed the entries of " + std::to_string(imports.size()) + " unfinished import(s)");
    });
}

}
