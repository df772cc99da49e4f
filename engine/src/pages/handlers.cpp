#include "pages/page_image.h"
#include "pages/routes.h"
#include <charconv>
#include <chrono>
#include <memory>
#include <semaphore>

namespace fenk::engine {

// A page picture takes up to `largest_page_image_pixels` four bytes each, and more while it is made: a few at once,
// the others waiting their turn inside the caller's 30 s.
static constexpr std::ptrdiff_t renders_at_once = 2;
static constexpr std::chrono::seconds longest_render_wait { 20 };
using RenderTurns = std::counting_semaphore<renders_at_once>;

static Reply page_image(ReferenceStore& references, AuthorisedRoots& roots, RenderTurns& turns,
    std::string const& file_id, std::string const& page_text)
{
    Error const no_file { "file not found", ErrorKind::NotFound };
    int page = 0;
    auto const [end, failed] = std::from_chars(page_text.data(), page_text.data() + page_text.size(), page);
    if (failed != std::errc() || end != page_text.data() + page_text.size() || page_text.starts_with('+'))
        return Reply::failure(Error { "page not found", ErrorKind::NotFound });
    auto file = references.file(file_id);
    if (!file)
        return Reply::failure(file.error(), FailedAs::EngineError);
    if (!*file)
        return Reply::failure(no_file);
    // Only a file that still lies in a folder the shell granted is read.
    std::error_code failure;
    auto const path = std::filesystem::canonical((*file)->path, failure);
    if (failure || !(roots.root_containing(path, RootKind::PdfStore) || roots.root_containing(path, RootKind::Project)))
        return Reply::failure(no_file);
    if (!turns.try_acquire_for(longest_render_wait))
        return Reply::error(503, "too many page images at once: try again shortly");
    auto png = render_page_png(path, page);
    turns.release();
    if (!png)
        return Reply::failure(png.error(), FailedAs::EngineError);
    Reply reply;
    reply.content_type = "image/png";
    reply.body = std::move(*png);
    return reply;
}

void register_page_routes(Router& router, ReferenceStore& references, AuthorisedRoots& roots)
{
    auto turns = std::make_shared<RenderTurns>(renders_at_once);
    router.add("GET", "/v1/files/{fileId}/page/{page}.png", [&, turns](Request const&, RouteParams const& params) {
        return page_image(references, roots, *turns, params.at("fileId"), params.at("page"));
    });
}

}
