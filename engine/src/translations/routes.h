#pragma once
#include "fs/authorised_roots.h"
#include "http/router.h"
#include "translations/pdf_translator.h"

namespace fenk::engine {

// "POST /v1/translations/pdf", for the shell, and "POST /v1/translations/text". Without the test translator
// (`translator` null) both answer 503.
void register_translation_routes(Router&, AuthorisedRoots&, PdfTranslator* translator);

}
