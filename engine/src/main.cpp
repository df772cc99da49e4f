#include "app/config.h"
#include "app/engine.h"
#include "log/log.h"
#include "pages/page_image.h"
#include "references/pdf_reader.h"

int main(int argc, char** argv)
{
    using namespace fenk::engine;
    // The engine starts itself as the reader of one PDF, bounded apart from it.
    if (auto const read = run_as_pdf_reader(argc, argv))
        return *read;
    if (auto const rendered = run_as_page_renderer(argc, argv))
        return *rendered;
    auto config = read_config(process_environment());
    if (!config) {
        log_line(config.error().text);
        return 2;
    }
    return run_engine(*config);
}
