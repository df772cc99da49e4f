#include "base/beneath.h"
#include "base/confine.h"
#include "base/files.h"
#include "fs/files.h"
#include "http/body.h"
#include "manuscripts/bibliography_file.h"
#include "manuscripts/routes.h"
#include "records/record_routes.h"
#include "references/ask.h"
#include <algorithm>
#include <fstream>
#include <mutex>
#include <variant>

namespace fenk::engine {

static bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

static Reply link_paper(ManuscriptStore& store, Request const& request, std::string const& id)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto paper_id = text_member(*body, "paper_id");
    if (!paper_id)
        return Reply::failure(paper_id.error());
    if (auto linked = store.link_paper(id, *paper_id); !linked)
        return Reply::failure(linked.error(), FailedAs::EngineError);
    return Reply::no_content();
}

static Reply unlink_paper(ManuscriptStore& store, std::string const& id, std::string const& paper_id)
{
    if (auto unlinked = store.unlink_paper(id, paper_id); !unlinked)
        return Reply::failure(unlinked.error(), FailedAs::EngineError);
    return Reply::no_content();
}

// Where the bibliography goes when the document names none.
static constexpr char default_bibliography[] = "references.bib";

// The file's text, "" when there is none. A link is refused rather than followed: it may lead out of the root.
static Result<std::string> read_bibliography(int root, std::filesystem::path const& relative)
{
    auto content = read_text_file_beneath(root, relative);
    if (content)
        return content;
    auto const name = relative.generic_string();
    switch (content.error().kind) {
    case ErrorKind::NotFound:
        return std::string();
    case ErrorKind::Denied:
        return Error { name + " is a symbolic link, which Fenk does not follow", ErrorKind::Denied };
    case ErrorKind::Unprocessable:
        return Error { name + " is not a UTF-8 text file", ErrorKind::Unprocessable };
    default:
        return content.error();
    }
}

// The bibliography file the document reads, as the workspace names it, below the root; the default without one.
static Result<std::filesystem::path> bibliography_path(std::filesystem::path const& root, nlohmann::json const& body)
{
    auto named = optional_text_member(body, "rel_path");
    if (!named)
        return named.error();
    if (!*named)
        return std::filesystem::path(default_bibliography);
    auto const& text = **named;
    auto const dot = text.rfind('.');
    auto extension = dot == std::string::npos ? std::string() : text.substr(dot);
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension != ".bib")
        return Error { "rel_path must name a .bib file", ErrorKind::InvalidInput };
    auto path = resolve_in_root(root, text, MustExist::No);
    if (!path)
        return path.error();
    if (is_inside_git_folder(*path, root))
        return Error { "writing inside .git is not allowed", ErrorKind::Denied };
    return path->lexically_relative(root);
}

// A manuscript removed since it was read has no linked papers to answer: it is not found.
static std::variant<std::vector<LinkedPaper>, Reply> linked_papers_of(ManuscriptStore& store, std::string const& id)
{
    auto linked = store.linked_papers(id);
    if (!linked)
        return Reply::failure(linked.error(), FailedAs::EngineError);
    if (!*linked)
        return Reply::failure(Error { "manuscript not found", ErrorKind::NotFound });
    return std::move(**linked);
}

static std::vector<std::string> paper_ids_of(std::vector<LinkedPaper> const& papers)
{
    std::vector<std::string> ids;
    for (auto const& paper : papers)
        ids.push_back(paper.paper_id);
    return ids;
}

// Whether the project's LaTeX loads biblatex (read by biber, which knows `ids`) rather than using BibTeX.
static bool uses_biblatex(std::filesystem::path const& root)
{
    std::error_code failure;
    std::size_t files = 0;
    for (std::filesystem::recursive_directory_iterator it(
             root, std::filesystem::directory_options::skip_permission_denied, failure), end;
         !failure && it != end && files < 200; it.increment(failure)) {
        if (it.depth() > 3 || it->path().filename().string().starts_with(".")) {
            if (it->is_directory(failure))
                it.disable_recursion_pending();
            continue;
        }
        auto const extension = it->path().extension();
        if (extension != ".tex" && extension != ".sty" && extension != ".cls")
            continue;
        ++files;
        std::ifstream in(it->path(), std::ios::binary);
        std::string head(64 * 1024, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
        for (auto at = head.find("biblatex"); at != std::string::npos; at = head.find("biblatex", at + 1)) {
            auto const line_start = head.rfind('\n', at);
            auto const line = head.substr(line_start == std::string::npos ? 0 : line_start + 1, at - (line_start == std::string::npos ? 0 : line_start + 1));
            if (line.find('%') == std::string::npos
                && (line.find("usepackage") != std::string::npos || line.find("RequirePackage") != std::string::npos))
                return true;
        }
    }
    return false;
}

static Reply sync_bibliography(ManuscriptStore& store, ReferenceStore& references, AuthorisedRoots& roots,
    Request const& request, std::string const& id)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    static std::mutex syncing; // Two syncs must not interleave reading the file, writing it and recording its keys.
    std::scoped_lock const guard(syncing);
    auto manuscript = store.get(id);
    if (!manuscript)
        return Reply::failure(manuscript.error(), FailedAs::EngineError);
    if (!*manuscript)
        return Reply::failure(Error { "manuscript not found", ErrorKind::NotFound });
    auto const& folder = (*manuscript)->root;
    if (!folder || is_blank(*folder))
        return Reply::failure(Error { "This manuscript has no project folder", ErrorKind::Conflict });
    auto root = open_project_root(roots, *folder);
    if (!root)
        return Reply::failure(root.error());
    auto file = bibliography_path(*root, *body);
    if (!file)
        return Reply::failure(file.error());
    auto const name = file->generic_string();
    auto found = linked_papers_of(store, id);
    if (auto* failed = std::get_if<Reply>(&found))
        return std::move(*failed);
    auto const& linked = std::get<std::vector<LinkedPaper>>(found);
    auto const paper_ids = paper_ids_of(linked);
    auto records = references.export_records(paper_ids);
    if (!records)
        return Reply::failure(records.error(), FailedAs::EngineError);
    auto preambles = references.preambles(paper_ids);
    if (!preambles)
        return Reply::failure(preambles.error(), FailedAs::EngineError);
    std::vector<std::pair<std::string, std::string>> generated;
    for (auto const& preamble : *preambles) {
        auto text = write_bibtex({}, { preamble });
        text.pop_back(); // Its key is the text as the file holds it, which the next sync finds again.
        generated.emplace_back(text, text);
    }
    bool const biblatex = uses_biblatex(*root);
    std::vector<std::string> copies;
    for (auto const& record : *records) {
        generated.emplace_back(record.citekey, write_bibtex({ record }));
        if (biblatex)
            continue; // biber resolves the keys of merged entries through `ids`.
        // BibTeX knows no `ids`: the key of an entry merged into this one resolves to a copy under that key.
        for (auto const& copy : copies_under_aliases(record)) {
            generated.emplace_back(copy.citekey, write_bibtex({ copy }));
            copies.push_back(copy.citekey);
        }
    }

    auto const what = "cannot write " + name;
    auto anchor = open_anchor(*root, what);
    if (!anchor)
        return Reply::failure(anchor.error());
    auto existing = read_bibliography(anchor->get(), *file);
    if (!existing)
        return Reply::failure(existing.error());
    auto before = store.generated_keys(id);
    if (!before)
        return Reply::failure(before.error(), FailedAs::EngineError);
    // The keys this engine wrote belong to a file it wrote: in a file without its header line (the user's own, now
    // named by the document) every entry is the user's.
    if (!written_by_fenk(*existing))
        before->clear();
    auto const composed = compose_bibliography(generated, *existing, *before);
    // Recorded before the write as well: an entry this engine wrote must never pass for the user's own later.
    auto recorded = *before;
    recorded.insert(composed.generated_keys.begin(), composed.generated_keys.end());
    if (auto remembered = store.set_generated_keys(id, recorded); !remembered)
        return Reply::failure(remembered.error(), FailedAs::EngineError);
    auto folder_of_file = make_folders_beneath(anchor->get(), file->parent_path(), what);
    if (!folder_of_file)
        return Reply::failure(folder_of_file.error());
    if (auto written = write_file_atomically_at(folder_of_file->get(), file->filename(), composed.content, what);
        !written)
        return Reply::failure(written.error());
    if (auto remembered = store.set_generated_keys(id, composed.generated_keys); !remembered)
        return Reply::failure(remembered.error(), FailedAs::EngineError);
    // The entries counted are the works: a merged key's copy is one of them again.
    auto const copies_written = std::ranges::count_if(copies, [&](std::string const& key) { return composed.generated_keys.contains(key); });
    return Reply::json({ { "rel_path", name }, { "entries", composed.entries - static_cast<std::size_t>(copies_written) } });
}

// At most `limit` characters, cut after a word when one ends near the limit.
static std::string clipped(std::string const& text, std::size_t limit)
{
    std::size_t characters = 0;
    std::size_t cut = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            continue;
        if (characters == limit - 1)
            cut = at;
        if (++characters > limit)
            break;
    }
    if (characters <= limit)
        return text;
    auto const blank = text.rfind(' ', cut);
    if (blank != std::string::npos && cut - blank < 80)
        cut = blank;
    return text.substr(0, cut) + "\u2026";
}

static Reply evidence(ManuscriptStore& store, ReferenceStore& references, std::string const& id)
{
    auto manuscript = store.get(id);
    if (!manuscript)
        return Reply::failure(manuscript.error(), FailedAs::EngineError);
    if (!*manuscript)
        return Reply::failure(Error { "manuscript not found", ErrorKind::NotFound });
    auto found = linked_papers_of(store, id);
    if (auto* failed = std::get_if<Reply>(&found))
        return std::move(*failed);
    auto const& linked = std::get<std::vector<LinkedPaper>>(found);
    auto const paper_ids = paper_ids_of(linked);
    auto passages = references.top_passages(paper_ids, (*manuscript)->title, 3);
    if (!passages)
        return Reply::failure(passages.error(), FailedAs::EngineError);
    auto papers = nlohmann::json::array();
    for (auto const& paper : linked) {
        auto top = nlohmann::json::array();
        if (auto const found = passages->find(paper.paper_id); found != passages->end())
            for (auto const& passage : found->second)
                top.push_back({ { "text", clipped(passage.text, 600) }, { "page_no", passage.page_no },
                    { "file_id", passage.file_id } });
        papers.push_back({ { "paper",
                               { { "paper_id", paper.paper_id }, { "title", paper.title },
                                   { "year", paper.year ? nlohmann::json(*paper.year) : nlohmann::json(nullptr) },
                                   { "citekey", paper.citekey } } },
            { "top_evidence", std::move(top) } });
    }
    return Reply::json({ { "papers", std::move(papers) } });
}

static Reply ask(ManuscriptStore& store, ReferenceStore& references, Request const& request, std::string const& id)
{
    auto question = question_of(request);
    if (!question)
        return Reply::failure(question.error());
    auto found = linked_papers_of(store, id);
    if (auto* failed = std::get_if<Reply>(&found))
        return std::move(*failed);
    return answer(references, *question, paper_ids_of(std::get<std::vector<LinkedPaper>>(found)));
}

void register_manuscript_routes(
    Router& router, ManuscriptStore& store, ReferenceStore& references, AuthorisedRoots& roots)
{
    add_record_routes(router, "/v1/manuscripts", manuscript_records(), store);
    router.add("POST", "/v1/manuscripts/{id}/papers", [&store](Request const& request, RouteParams const& params) {
        return link_paper(store, request, params.at("id"));
    });
    router.add("DELETE", "/v1/manuscripts/{id}/papers/{paperId}", without_body([&store](RouteParams const& params) {
        return unlink_paper(store, params.at("id"), params.at("paperId"));
    }));
    router.add("POST", "/v1/manuscripts/{id}/bibliography/sync",
        [&store, &references, &roots](Request const& request, RouteParams const& params) {
            return sync_bibliography(store, references, roots, request, params.at("id"));
        });
    router.add(
        "GET", "/v1/manuscripts/{id}/evidence", [&store, &references](Request const&, RouteParams const& params) {
            return evidence(store, references, params.at("id"));
        });
    router.add(
        "POST", "/v1/manuscripts/{id}/ask", [&store, &references](Request const& request, RouteParams const& params) {
            return ask(store, references, request, params.at("id"));
        });
}

}
