#pragma once
// "Erase everything": empties the engine's user data so the app starts as on a first run. What is not the user's
// content stays: folder authorisations (open workspaces keep working) and the assistant's settings.
#include "base/result.h"
#include "db/database.h"
#include "references/index_worker.h"
#include "translations/pdf_translator.h"
#include <filesystem>

namespace fenk::engine {

struct ResetTargets {
    Database& database;
    IndexWorker& index_worker;
    PdfTranslator* pdf_translator; // Null unless the test translator is on; its folder is erased either way.
    std::filesystem::path data_dir;
};

// Queued indexing jobs are dropped first, then every user table is emptied in one transaction, then the translation
// outputs under the data folder are removed.
Result<void> erase_user_data(ResetTargets const&);

}
