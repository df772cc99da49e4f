#pragma once
// "Erase everything": empties the engine's user data so the app starts as on a first run, and leaves none of it
// readable in the data folder. The folders the user opened go too (they were the manuscripts' links); what is not
// the user's content stays: the PDF store's authorisation, the assistant's settings and the venue catalogue.
#include "base/result.h"
#include "db/database.h"
#include "db/erase_gate.h"
#include "fs/authorised_roots.h"
#include "references/index_worker.h"
#include "translations/pdf_translator.h"
#include <filesystem>

namespace fenk::engine {

struct ResetTargets {
    Database& database;
    AuthorisedRoots& roots;
    IndexWorker& index_worker;
    EraseGate& gate;
    PdfTranslator* pdf_translator; // Null unless the test translator is on; its folder is erased either way.
    std::filesystem::path data_dir;
};

// Running work (turns and their programs, imports, indexing) is stopped first and waited for, and none starts until
// the erase ends; queued indexing jobs are dropped. Then every user table is emptied in one transaction, the opened
// folders forgotten, the database file scrubbed of what was deleted, and the translation outputs removed. A marker
// in the data folder stays from the first deletion to the last, so an erase cut short is finished at the next start.
Result<void> erase_user_data(ResetTargets const&);

// At start, before anything reads the data: the erase a killed engine left unfinished is done again. Answers
// whether there was one.
Result<bool> finish_unfinished_erase(Database&, AuthorisedRoots&, std::filesystem::path const& data_dir);

}
