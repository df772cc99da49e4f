// A manuscript's references.bib and evidence through the real engine, in an authorised project folder.
#include "engine_calls.h"
#include "running_engine.h"
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

using namespace fenk::engine::testing;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string slurp(fs::path const& path)
{
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

std::string manuscript(RunningEngine& engine, std::string const& title, std::optional<fs::path> const& root)
{
    auto const body = root ? json { { "title", title }, { "root", root->string() } } : json { { "title", title } };
    return call(engine, "POST", "/v1/manuscripts", body)["manuscript_id"].get<std::string>();
}

json add_paper(RunningEngine& engine, json const& body)
{
    return call(engine, "POST", "/v1/references", body)["paper"];
}

void link(RunningEngine& engine, std::string const& manuscript_id, json const& paper)
{
    EXPECT_EQ(engine
                  .renderer("POST", "/v1/manuscripts/" + manuscript_id + "/papers",
                      json { { "paper_id", paper["paper_id"] } })
                  ->status,
        204);
}

// TeX Live's BibTeX example file imported into a library beside a manuscript in an authorised folder.
struct XamplLibrary {
    explicit XamplLibrary(std::string const& name)
        : data(name + "-data")
        , projects(name + "-projects")
        , root(projects.path / "paper")
        , engine(data.path)
    {
        fs::create_directories(root);
        EXPECT_EQ(engine.shell("/v1/fs/authorize", { { "root", root.string() } })->status, 200);
        id = manuscript(engine, "Paper", root);
        imported = call(engine, "POST", "/v1/references/import", json { { "content", xampl }, { "format", "bibtex" } });
    }

    std::string const xampl = read_all("/usr/share/texlive/texmf-dist/bibtex/bib/base/xampl.bib");
    TemporaryFolder const data;
    TemporaryFolder const projects;
    fs::path const root;
    RunningEngine engine;
    std::string id;
    json imported;
};
}

TEST(BibliographySync, writes_the_linked_references_by_citekey_and_keeps_the_users_own_entries)
{
    TemporaryFolder const data("bibliography-data");
    TemporaryFolder const projects("bibliography-projects");
    auto const root = projects.path / "paper";
    fs::create_directories(root);
    std::ofstream(root / "references.bib") << "% My own references\n@book{mine,\n  title = {Hand {W}ritten},\n}\n";
    RunningEngine engine(data.path);
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root.string() } })->status, 200);
    auto const id = manuscript(engine, "Paper", root);
    auto const turing = add_paper(engine,
        { { "title", "Computing Machinery and Intelligence" }, { "authors", { "Alan Turing" } }, { "year", 1950 } });
    auto const lovelace = add_paper(
        engine, { { "title", "Notes on the Engine" }, { "authors", { "Ada Lovelace" } }, { "year", 1843 } });
    link(engine, id, turing);
    link(engine, id, lovelace);

    auto const synced = call(engine, "POST", "/v1/manuscripts/" + id + "/bibliography/sync");
    EXPECT_EQ(synced, (json { { "rel_path", "references.bib" }, { "entries", 3 } }));
    auto const first = slurp(root / "references.bib");
    EXPECT_TRUE(first.starts_with("% Written by Fenk from this manuscript's linked references.\n\n@article{"
        + lovelace["citekey"].get<std::string>() + ",\n"))
        << first;
    auto const turing_at = first.find("@article{" + turing["citekey"].get<std::string>() + ",");
    auto const mine_at = first.find("% My own references\n\n@book{mine,\n  title = {Hand {W}ritten},\n}\n");
    ASSERT_NE(turing_at, std::string::npos) << first;
    ASSERT_NE(mine_at, std::string::npos) << first;
    EXPECT_LT(turing_at, mine_at);

    // The user adds an entry; an unlinked paper's entry goes, the user's stay, and syncing again changes nothing.
    std::ofstream(root / "references.bib", std::ios::app) << "@misc{extra, note = {added by hand}}\n";
    ASSERT_EQ(
        engine.renderer("DELETE", "/v1/manuscripts/" + id + "/papers/" + turing["paper_id"].get<std::string>())->status,
        204);
    EXPECT_EQ(call(engine, "POST", "/v1/manuscripts/" + id + "/bibliography/sync")["entries"], 3);
    auto const second = slurp(root / "references.bib");
    EXPECT_EQ(second.find(turing["citekey"].get<std::string>()), std::string::npos) << second;
    EXPECT_NE(second.find("@misc{extra, note = {added by hand}}"), std::string::npos) << second;
    EXPECT_NE(second.find("@book{mine,"), std::string::npos);
    call(engine, "POST", "/v1/manuscripts/" + id + "/bibliography/sync");
    EXPECT_EQ(slurp(root / "references.bib"), second);
}

TEST(BibliographySync, writes_the_file_the_document_names_and_keeps_every_entry_of_one_it_did_not_write)
{
    TemporaryFolder const data("bibliography-named-data");
    TemporaryFolder const projects("bibliography-named-projects");
    auto const root = projects.path / "thesis";
    fs::create_directories(root);
    RunningEngine engine(data.path);
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root.string() } })->status, 200);
    auto const id = manuscript(engine, "Thesis", root);
    auto const turing = add_paper(engine,
        { { "title", "Computing Machinery and Intelligence" }, { "authors", { "Alan Turing" } }, { "year", 1950 } });
    link(engine, id, turing);
    auto const key = turing["citekey"].get<std::string>();
    auto const sync = [&](json const& body) {
        return engine.renderer("POST", "/v1/manuscripts/" + id + "/bibliography/sync", body);
    };

    // Written first where no file is named, then into the one the document reads, made with its folder.
    EXPECT_EQ(call(engine, "POST", "/v1/manuscripts/" + id + "/bibliography/sync")["rel_path"], "references.bib");
    auto const named = sync({ { "rel_path", "References/references.bib" } });
    ASSERT_EQ(named->status, 200);
    EXPECT_EQ(json::parse(named->body), (json { { "rel_path", "References/references.bib" }, { "entries", 1 } }));
    EXPECT_NE(slurp(root / "References/references.bib").find("@article{" + key + ","), std::string::npos);

    // A file of the user's own holding an entry under a key this engine wrote before: that entry is the user's.
    auto const own = "@book{" + key + ", title = {My own copy}}\n";
    std::ofstream(root / "sources.bib") << own;
    ASSERT_EQ(sync({ { "rel_path", "sources.bib" } })->status, 200);
    auto const written = slurp(root / "sources.bib");
    EXPECT_NE(written.find(own), std::string::npos) << written;
    EXPECT_EQ(written.find("@article{" + key), std::string::npos) << written;

    struct Refusal {
        json body;
        int status;
        std::string detail;
    };
    Refusal const refusals[] = {
        { { { "rel_path", "thesis.tex" } }, 400, "rel_path must name a .bib file" },
        { { { "rel_path", "../elsewhere.bib" } }, 403, "path escapes the project root" },
        { { { "rel_path", 3 } }, 400, "rel_path must be a text or null" },
    };
    for (auto const& refusal : refusals) {
        auto const reply = sync(refusal.body);
        EXPECT_EQ(reply->status, refusal.status) << refusal.detail;
        EXPECT_EQ(detail(reply), refusal.detail);
    }
    EXPECT_FALSE(fs::exists(projects.path / "elsewhere.bib"));
}

TEST(BibliographySync, writes_an_imported_entry_with_its_type_and_every_field)
{
    TemporaryFolder const data("bibliography-entry-data");
    TemporaryFolder const projects("bibliography-entry-projects");
    auto const root = projects.path / "paper";
    fs::create_directories(root);
    RunningEngine engine(data.path);
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root.string() } })->status, 200);
    auto const id = manuscript(engine, "Paper", root);
    auto const imported = call(engine, "POST", "/v1/references/import",
        json { { "content",
                   "@Book{knuth84, author = {Knuth, Donald E.}, title = {The {\\TeX}book}, publisher = "
                   "{Addison-Wesley}, address = {Reading, MA}, year = 1984, edition = {2nd}, isbn = {0-201-13447-0}}" },
            { "format", "bibtex" } });
    link(engine, id, imported["imported"][0]);
    call(engine, "POST", "/v1/manuscripts/" + id + "/bibliography/sync");
    EXPECT_NE(slurp(root / "references.bib")
                  .find("@book{knuth84,\n  author = {Knuth, Donald E.},\n  title = {The {\\TeX}book},\n  publisher = "
                        "{Addison-Wesley},\n  address = {Reading, MA},\n  year = {1984},\n  edition = {2nd},\n  isbn "
                        "= {0-201-13447-0}\n}\n"),
        std::string::npos)
        << slurp(root / "references.bib");
}

TEST(BibliographySync, writes_the_preamble_its_entries_need_and_latex_reads_them)
{
    // TeX Live's example file: its years sort by \noopsort, which only its @preamble defines.
    XamplLibrary library("bibliography-preamble");
    ASSERT_FALSE(library.xampl.empty());
    auto& [xampl, data, projects, root, engine, id, imported] = library;
    for (auto const& entry : imported["imported"])
        if (entry["citekey"] == "book-minimal" && !entry["duplicate"].get<bool>())
            link(engine, id, entry);
    EXPECT_EQ(call(engine, "POST", "/v1/manuscripts/" + id + "/bibliography/sync")["entries"], 1);
    auto const written = slurp(root / "references.bib");
    auto const preamble = written.find("@preamble{{\\newcommand{\\noopsort}");
    ASSERT_NE(preamble, std::string::npos) << written;
    EXPECT_LT(preamble, written.find("@book{book-minimal,"));
    call(engine, "POST", "/v1/manuscripts/" + id + "/bibliography/sync");
    EXPECT_EQ(slurp(root / "references.bib"), written); // Written once, not once more per sync.

    // Cited under the key of the entry merged into it, through biblatex's `ids`.
    std::ofstream(root / "main.tex") << "\\documentclass{article}\n\\usepackage[backend=biber]{biblatex}\n"
                                        "\\addbibresource{references.bib}\n\\begin{document}\n\\cite{book-full}\n"
                                        "\\printbibliography\n\\end{document}\n";
    auto const command = "cd '" + root.string()
        + "' && latexmk -pdf -interaction=nonstopmode -halt-on-error main.tex > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << slurp(root / "main.log");
    auto const log = slurp(root / "main.log") + slurp(root / "main.blg");
    EXPECT_EQ(log.find("Undefined control sequence"), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be found in the database"), std::string::npos) << log;
}

TEST(BibliographySync, every_key_of_a_merged_entry_resolves_with_bibtex)
{
    // xampl.bib's "-minimal", "-full" and "-crossref" entries are one work each: the library keeps one key and
    // remembers the others, which a document cites as the file had them.
    XamplLibrary library("bibliography-bibtex");
    ASSERT_FALSE(library.xampl.empty());
    auto& [xampl, data, projects, root, engine, id, imported] = library;
    std::set<std::string> linked;
    for (auto const& entry : imported["imported"])
        if (linked.insert(entry["paper_id"].get<std::string>()).second)
            link(engine, id, entry);
    std::string cites;
    for (std::size_t at = xampl.find('@'); at != std::string::npos; at = xampl.find('@', at + 1)) {
        auto const open = xampl.find('{', at);
        auto const comma = xampl.find(',', open);
        auto const type = xampl.substr(at + 1, open - at - 1);
        if (type == "STRING" || type == "PREAMBLE" || type == "string" || type == "preamble"
            || type.find_first_of(" \n}") != std::string::npos)
            continue;
        cites += "\\cite{" + xampl.substr(open + 1, comma - open - 1) + "}\n";
    }
    ASSERT_GT(cites.size(), 30u);
    std::ofstream(root / "main.tex") << "\\documentclass{article}\n\\begin{document}\n" << cites
                                     << "\\bibliographystyle{plain}\n\\bibliography{references}\n\\end{document}\n";
    call(engine, "POST", "/v1/manuscripts/" + id + "/bibliography/sync");
    auto const command = "cd '" + root.string() + "' && pdflatex -interaction=batchmode main.tex > /dev/null 2>&1; "
                                                  "bibtex main > /dev/null 2>&1; true";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto const log = slurp(root / "main.blg");
    EXPECT_NE(log.find("Database file #1: references.bib"), std::string::npos) << log;
    EXPECT_EQ(log.find("I didn't find a database entry"), std::string::npos) << log;
}

TEST(BibliographySync, refuses_without_an_authorised_folder_and_never_follows_a_link_out)
{
    TemporaryFolder const data("bibliography-refusals");
    TemporaryFolder const projects("bibliography-refusal-projects");
    auto const open_root = projects.path / "open";
    auto const closed_root = projects.path / "closed";
    fs::create_directories(open_root);
    fs::create_directories(closed_root);
    std::ofstream(projects.path / "outside.bib") << "@book{outside, title = {Not yours}}\n";
    fs::create_symlink(projects.path / "outside.bib", open_root / "references.bib");
    RunningEngine engine(data.path);
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", open_root.string() } })->status, 200);

    struct Case {
        std::string manuscript_id;
        int status;
        std::string detail;
    };
    Case const cases[] = {
        { manuscript(engine, "No folder", std::nullopt), 409, "This manuscript has no project folder" },
        { manuscript(engine, "Closed", closed_root), 403, "project root is not open" },
        { manuscript(engine, "Linked file", open_root), 403,
            "references.bib is a symbolic link, which Fenk does not follow" },
        { "m_0000000000000000", 404, "manuscript not found" },
    };
    for (auto const& c : cases) {
        auto const reply = engine.renderer("POST", "/v1/manuscripts/" + c.manuscript_id + "/bibliography/sync");
        EXPECT_EQ(reply->status, c.status) << c.detail;
        EXPECT_EQ(detail(reply), c.detail);
    }
    EXPECT_EQ(slurp(projects.path / "outside.bib"), "@book{outside, title = {Not yours}}\n");
    EXPECT_TRUE(fs::is_symlink(open_root / "references.bib"));
    EXPECT_FALSE(fs::exists(closed_root / "references.bib"));
}

TEST(ManuscriptEvidence, lists_linked_papers_in_link_order_with_passages_of_indexed_ones)
{
    TemporaryFolder const data("evidence-manuscript");
    TemporaryFolder const files("evidence-manuscript-files");
    RunningEngine engine(data.path);
    std::ofstream(files.path / "graphs.tex") << "\\documentclass{article}\\begin{document}\n"
                                                "Graph networks pass messages between nodes.\n\n"
                                                "Unrelated closing words.\n\\end{document}\n";
    auto const command = "cd '" + files.path.string()
        + "' && pdflatex -interaction=batchmode -halt-on-error graphs.tex > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto const indexed = call(engine, "POST", "/v1/references/import-pdf",
        json { { "file_path", (files.path / "graphs.pdf").string() } })["paper"];
    auto const store = files.path / "store";
    fs::create_directories(store);
    fs::copy_file(files.path / "graphs.pdf", store / "graphs.pdf");
    ASSERT_EQ(engine.shell("/v1/fs/authorize-store", { { "root", store.string() } })->status, 200);
    auto const job = call(engine, "POST", "/v1/index/paper",
        json { { "paper_id", indexed["paper_id"] }, { "file_path", (store / "graphs.pdf").string() },
            { "background", false } });
    ASSERT_EQ(job["status"], "completed") << job;
    auto const plain = add_paper(engine, { { "title", "Never indexed" }, { "year", 2001 } });

    auto const id = manuscript(engine, "Graph networks", std::nullopt);
    link(engine, id, plain);
    link(engine, id, indexed);
    auto const papers = call(engine, "GET", "/v1/manuscripts/" + id + "/evidence")["papers"];
    ASSERT_EQ(papers.size(), 2u);
    EXPECT_EQ(papers[0],
        (json { { "paper",
                    { { "paper_id", plain["paper_id"] }, { "title", "Never indexed" }, { "year", 2001 },
                        { "citekey", plain["citekey"] } } },
            { "top_evidence", json::array() } }));
    EXPECT_EQ(papers[1]["paper"]["paper_id"], indexed["paper_id"]);
    auto const& top = papers[1]["top_evidence"];
    ASSERT_FALSE(top.empty()) << papers[1];
    EXPECT_LE(top.size(), 3u);
    EXPECT_TRUE(top[0]["text"].get<std::string>().starts_with("Graph networks pass messages")) << top;
    EXPECT_EQ(top[0]["page_no"], 1);
    EXPECT_TRUE(top[0]["file_id"].get<std::string>().starts_with("f_"));

    auto const missing = engine.renderer("GET", "/v1/manuscripts/m_0000000000000000/evidence");
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(detail(missing), "manuscript not found");
}
