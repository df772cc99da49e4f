#include "base/confine.h"
#include "http/body.h"
#include "translations/routes.h"
#include <algorithm>

namespace fenk::engine {

// Absent and null both mean every page.
static Result<std::optional<std::vector<std::uint32_t>>> decode_pages(nlohmann::json const& body)
{
    auto const found = body.find("pages");
    if (found == body.end() || found->is_null())
        return std::optional<std::vector<std::uint32_t>>();
    Error const wrong { "pages must be a list of page numbers from 1 to 4294967295, or null", ErrorKind::InvalidInput };
    if (!found->is_array())
        return wrong;
    std::vector<std::uint32_t> pages;
    for (auto const& item : *found) {
        if (!item.is_number_integer())
            return wrong;
        if (item.is_number_unsigned() ? item.get<std::uint64_t>() > 4294967295u || item.get<std::uint64_t>() == 0
                                      : item.get<std::int64_t>() < 1 || item.get<std::int64_t>() > 4294967295)
            return wrong;
        pages.push_back(static_cast<std::uint32_t>(item.get<std::uint64_t>()));
    }
    return std::optional(std::move(pages));
}

// Only PDFs in a folder granted as the PDF store, after links are resolved.
static Result<std::filesystem::path> stored_pdf(AuthorisedRoots& roots, std::string_view text)
{
    Error const outside { "file is outside the PDF store", ErrorKind::Denied };
    std::filesystem::path const given(text);
    if (!given.is_absolute())
        return outside;
    std::error_code failure;
    auto const canonical = std::filesystem::canonical(given, failure);
    if (failure) // Only a path inside the store learns that it is missing.
        return roots.root_containing(normalise_lexically(given), RootKind::PdfStore)
            ? Error { "file not found", ErrorKind::NotFound }
            : outside;
    if (!roots.root_containing(canonical, RootKind::PdfStore))
        return outside;
    if (!std::filesystem::is_regular_file(canonical, failure))
        return Error { "file not found", ErrorKind::NotFound };
    return canonical;
}

static Reply translate_pdf(AuthorisedRoots& roots, PdfTranslator* translator, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto file = path_member(*body, "file_path");
    if (!file)
        return Reply::failure(file.error());
    auto pages = decode_pages(*body);
    if (!pages)
        return Reply::failure(pages.error());
    auto source = text_member(*body, "source_lang");
    if (!source)
        return Reply::failure(source.error());
    auto target = text_member(*body, "target_lang");
    if (!target)
        return Reply::failure(target.error());
    if (std::ranges::find(translation_languages, *target) == std::end(translation_languages))
        return Reply::failure(Error { "target_lang must be ko, ja, zh or en", ErrorKind::Unprocessable });
    if (!translator)
        return Reply::failure(
            Error { "PDF translation is unavailable: no translation model is installed with this engine",
                ErrorKind::Unavailable });

    auto path = stored_pdf(roots, *file);
    if (!path)
        return Reply::failure(path.error());
    auto translation = translator->translate(
        { .file = std::move(*path), .pages = std::move(*pages), .target_lang = std::move(*target) });
    if (!translation)
        return Reply::failure(translation.error());

    auto artifacts = nlohmann::json::array();
    artifacts.push_back({ { "kind", "translated_pdf" }, { "path", translation->translated_pdf.string() } });
    for (auto const& [page, path] : translation->page_pdfs)
        artifacts.push_back({ { "kind", "page_pdf" }, { "page_no", page }, { "path", path.string() } });
    return Reply::json({ { "artifacts", std::move(artifacts) }, { "total_pages", translation->total_pages },
        { "completed_pages", translation->page_pdfs.size() } });
}

// "ko", "en", "zh-Hant", "pt-BR": a language subtag and optional further subtags.
static bool language_code(std::string_view code)
{
    auto const letters = [](std::string_view part) {
        return std::ranges::all_of(part, [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
    };
    auto const dash = code.find('-');
    auto const language = code.substr(0, dash);
    if (language.size() < 2 || language.size() > 3 || !letters(language))
        return false;
    for (auto rest = dash; rest != std::string_view::npos;) {
        auto const next = code.find('-', rest + 1);
        auto const part = code.substr(rest + 1, next == std::string_view::npos ? next : next - rest - 1);
        if (part.empty() || part.size() > 8
            || !std::ranges::all_of(part, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            return false;
        rest = next;
    }
    return true;
}

static std::size_t characters(std::string_view text)
{
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

static Reply translate_text(bool test_translator, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto text = text_member(*body, "text", 1u << 20); // Its characters are counted below.
    if (!text)
        return Reply::failure(text.error());
    auto source = text_member(*body, "source_lang");
    if (!source)
        return Reply::failure(source.error());
    auto target = text_member(*body, "target_lang");
    if (!target)
        return Reply::failure(target.error());
    if (!language_code(*target))
        return Reply::failure(Error { "target_lang must be a language code", ErrorKind::Unprocessable });
    if (*source != "auto" && !language_code(*source))
        return Reply::failure(Error { "source_lang must be a language code or auto", ErrorKind::Unprocessable });
    if (characters(*text) > 100000)
        return Reply::failure(Error { "text is longer than 100,000 characters", ErrorKind::TooLarge });
    if (!test_translator)
        return Reply::failure(Error {
            "Translation is unavailable: no translation model is installed with this engine", ErrorKind::Unavailable });
    return Reply::json({ { "target_text", "[" + *target + "] " + *text }, { "source_lang", *source },
        { "target_lang", *target }, { "translator", "test" } });
}

void register_translation_routes(Router& router, AuthorisedRoots& roots, PdfTranslator* translator)
{
    router.add("POST", "/v1/translations/pdf", [&roots, translator](Request const& request, RouteParams const&) {
        return translate_pdf(roots, translator, request);
    });
    router.add("POST", "/v1/translations/text", [translator](Request const& request, RouteParams const&) {
        return translate_text(translator != nullptr, request);
    });
}

}
