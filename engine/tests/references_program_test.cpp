// The reference library through the real engine: imports, the list, export, PDFs made by pdfTeX, indexing jobs.
#include "base/base64.h"
#include "engine_calls.h"
#include "fake_catalogues.h"
#include "references/pdf_text.h"
#include "running_engine.h"
#include "test_pdfs.h"
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <thread>

using namespace fenk::engine::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// What a record says about the paper, without what the engine made for it.
json essentials(json const& paper)
{
    json record;
    for (auto const* name : { "title", "authors", "year", "venue", "doi", "abstract", "citekey" })
        record.push_back(paper.value(name, json())); // The list leaves null members out.
    return record;
}

json sorted_essentials(json const& references)
{
    std::vector<json> rows;
    for (auto const& paper : references)
        rows.push_back(essentials(paper));
    std::ranges::sort(rows, [](json const& a, json const& b) { return a.dump() < b.dump(); });
    return rows;
}

constexpr char library_bib[] = R"(@string{nips = "Advances in Neural Information Processing Systems"}
@comment{exported by a reference manager}
@inproceedings{vaswani2017,
  title = {Attention Is All You Need},
  author = {Vaswani, Ashish and Shazeer, Noam},
  booktitle = nips # " 30",
  year = 2017,
  doi = {10.48550/arXiv.1706.03762},
  abstract = {The dominant sequence transduction models {\&} more.}
}
@article{muller,
  title = {{\"U}ber {R\&D} -- a 50\% study of \emph{things}},
  author = {M{\"u}ller, J{\"o}rg and {Barnes and Noble}},
  journal = {Journal of {T}ests},
  year = {2020},
  month = mar,
  url = {https://example.org/~j/paper_1}
}
@article{broken, title = {Missing comma} year = 2020}
@misc{preprint21,
  title = {A Preprint},
  author = {King, Jr., Martin},
  howpublished = {arXiv},
  year = {2021}
}
@article{nokey1, title = {Same Key}, author = {Ann Other}, year = 1999}
@article{nokey1, title = {Same Key Again}, author = {Ann Other}, year = 1999}
)";

json wait_for_job(RunningEngine& engine, std::string const& id)
{
    for (auto const deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
        auto job = call(engine, "GET", "/v1/jobs/" + id);
        auto const status = job["status"].get<std::string>();
        if (status == "completed" || status == "failed" || status == "cancelled")
            return job;
        std::this_thread::sleep_for(50ms); // Polled as the renderer polls.
    }
    ADD_FAILURE() << "job " << id << " never finished";
    return {};
}

}

TEST(ReferenceRoutes, imports_bibtex_lists_newest_first_and_skips_broken_entries)
{
    TemporaryFolder const data("references-import");
    RunningEngine engine(data.path);
    auto const imported
        = call(engine, "POST", "/v1/references/import", json { { "content", library_bib }, { "format", "auto" } });
    EXPECT_EQ(imported["added"], 4);
    ASSERT_EQ(imported["imported"].size(), 5u);
    EXPECT_EQ(imported["skipped"], json::array({ "line 19: a comma is missing between fields" }));
    EXPECT_EQ(imported["skipped_count"], 1);
    EXPECT_EQ(imported["already_in_library"], 0);
    std::vector<std::string> keys;
    for (auto const& entry : imported["imported"])
        keys.push_back(entry["citekey"]);
    // The second "nokey1" is the first's entry again, as BibTeX reads a repeated key.
    EXPECT_EQ(keys, (std::vector<std::string> { "vaswani2017", "muller", "preprint21", "nokey1", "nokey1" }));
    EXPECT_EQ(imported["imported"][4]["repeated_key"], "nokey1");
    EXPECT_EQ(imported["duplicates_in_file"], 1);

    auto const list = call(engine, "GET", "/v1/references")["references"];
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]["citekey"], "nokey1"); // Newest first, even within one second.
    auto const& muller = list[2];
    EXPECT_EQ(muller["title"], "Über R&D – a 50% study of things");
    EXPECT_EQ(muller["authors"], json({ "Jörg Müller", "Barnes and Noble" }));
    EXPECT_EQ(muller["venue"], "Journal of Tests");
    EXPECT_FALSE(muller.contains("open_access_url")); // Its `url` is a link, no open-access copy.
    EXPECT_EQ(muller["pdf_status"], "missing");
    EXPECT_FALSE(muller.contains("index_status")); // Null members are left out of the list.
    EXPECT_EQ(muller["manuscript_count"], 0);
    EXPECT_EQ(list[3]["doi"], "10.48550/arxiv.1706.03762");
    EXPECT_EQ(list[3]["venue"], "Advances in Neural Information Processing Systems 30");

    // The same file again adds nothing: every entry is the same entry, or the same work.
    auto const again
        = call(engine, "POST", "/v1/references/import", json { { "content", library_bib }, { "format", "bibtex" } });
    EXPECT_EQ(again["added"], 0);
    EXPECT_EQ(again["already_in_library"], 5);
    for (auto const& entry : again["imported"])
        EXPECT_TRUE(entry["duplicate"].get<bool>()) << entry;

    auto const ris = call(engine, "POST", "/v1/references/import",
        json { { "content", "TY  - JOUR\r\nTI  - From RIS\r\nAU  - Roe, Rita\r\nPY  - 2018\r\nER  - \r\n" },
            { "format", "auto" } });
    EXPECT_EQ(ris["added"], 1);
    EXPECT_EQ(ris["imported"][0]["citekey"], "roe2018");
}

TEST(ReferenceRoutes, a_files_url_is_an_open_access_copy_only_on_an_open_repository)
{
    TemporaryFolder const data("references-open-access");
    RunningEngine engine(data.path);
    struct Case {
        std::string url;
        bool open;
    };
    Case const cases[] = {
        { "https://doi.org/10.2307/2334029", false },
        { "http://www.jstor.org/stable/2334029", false },
        { "https://onlinelibrary.wiley.com/doi/abs/10.1111/j.2517-6161.1977.tb01600.x", false },
        { "https://www.sciencedirect.com/science/article/pii/S0004370297000635", false },
        { "https://www.cambridge.org/core/journals/nature/article/abs/x", false },
        { "https://arxiv.org/abs/1706.03762", true },
        { "https://www.ncbi.nlm.nih.gov/pmc/articles/PMC3159421/", true },
        { "https://openreview.net/forum?id=rJXMpikCZ", true },
    };
    std::string bib;
    for (std::size_t index = 0; index < std::size(cases); ++index)
        bib += "@article{w" + std::to_string(index) + ", title={Work " + std::to_string(index)
            + "}, author={Roe, Rita}, year=2001, url={" + cases[index].url + "}}\n";
    auto const imported
        = call(engine, "POST", "/v1/references/import", json { { "content", bib }, { "format", "bibtex" } })["imported"];
    ASSERT_EQ(imported.size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        auto const paper
            = call(engine, "GET", "/v1/references/" + imported[index]["paper_id"].get<std::string>())["paper"];
        EXPECT_EQ(paper["open_access_url"], cases[index].open ? json(cases[index].url) : json()) << cases[index].url;
        EXPECT_EQ(paper["url"], cases[index].url); // A link either way.
    }
    // The export writes each entry's url back.
    auto const exported = call(engine, "POST", "/v1/references/export", json { { "format", "bibtex" } })["content"];
    EXPECT_NE(exported.get<std::string>().find("http://www.jstor.org/stable/2334029"), std::string::npos);
}

TEST(ReferenceRoutes, ris_records_keyed_by_database_numbers_are_keyed_as_bibtex_entries_and_a_short_title_titles)
{
    TemporaryFolder const data("references-ris-keys");
    RunningEngine engine(data.path);
    // As PsycINFO and Embase export: their accession numbers as IDs; one record titled only by its short title.
    auto const imported = call(engine, "POST", "/v1/references/import",
        json { { "content",
                   "TY  - JOUR\r\nID  - 2020-30720-001\r\nAU  - Garcia, Maria\r\nTI  - Sleep and memory in "
                   "adolescents\r\nPY  - 2020\r\nER  - \r\n"
                   "TY  - JOUR\r\nID  - 2006713348\r\nAU  - Okafor, Chidi\r\nST  - Malaria vaccines\r\nPY  - "
                   "2006\r\nER  - \r\n"
                   "TY  - JOUR\r\nID  - smith2019\r\nAU  - Smith, Ann\r\nTI  - Kept keys\r\nPY  - 2019\r\nER  - \r\n" },
            { "format", "ris" } })["imported"];
    ASSERT_EQ(imported.size(), 3u);
    EXPECT_EQ(imported[0]["citekey"], "garcia2020sleep");
    EXPECT_EQ(imported[1]["citekey"], "okafor2006malaria");
    EXPECT_EQ(imported[1]["title"], "Malaria vaccines");
    EXPECT_EQ(imported[2]["citekey"], "smith2019");
}

TEST(ReferenceRoutes, refuses_unreadable_imports_with_a_clear_detail)
{
    TemporaryFolder const data("references-refusals");
    RunningEngine engine(data.path);
    struct Case {
        json body;
        int status;
        std::string detail;
    };
    std::string utf16_without_mark;
    for (char const c : std::string("@article{x, title={Birds}}\n"))
        utf16_without_mark += std::string { c, '\0' };
    Case const cases[] = {
        { { { "content", "" }, { "format", "auto" } }, 422, "No references found in this file" },
        { { { "content", "just some notes" }, { "format", "auto" } }, 422, "No references found in this file" },
        { { { "content", "@article{x, title={broken}" }, { "format", "bibtex" } }, 422,
            "No reference in this file could be imported: line 1: the entry is not closed" },
        { { { "content_base64", fenk::base64_encode(std::string("\xFF\xFE@\0a\0", 6)) }, { "format", "auto" } }, 422,
            "This file is UTF-16 text. Save it as UTF-8 and import it again" },
        { { { "content_base64", fenk::base64_encode(utf16_without_mark) }, { "format", "auto" } }, 422,
            "This file is UTF-16 text. Save it as UTF-8 and import it again" },
        { { { "content_base64", fenk::base64_encode(std::string("\x81\x8D\0", 3)) }, { "format", "auto" } }, 422,
            "This file is not text in UTF-8 (line 1, column 1 is the first character that is not), nor in an encoding "
            "its first line names or its bytes show (Latin-1, Windows-1252, Windows-1251, GBK, Shift_JIS, EUC-KR). Open "
            "it in the encoding it was written in and save it as UTF-8, or name that encoding in its first line (“% "
            "Encoding: GBK”), and import it again" },
        { { { "content", "@article{x, title={" + std::string(2u << 20, 'x') + "}}" }, { "format", "auto" } }, 422,
            "No reference in this file could be imported: line 1: a value is longer than 1 MiB" },
        { { { "content", "@article{x, title={M\xEF\xBF\xBDller}}" }, { "format", "auto" } }, 422,
            "This file is not UTF-8 text: some of its characters could not be read. Save it as UTF-8 and import it "
            "again" },
        { { { "content", "x" }, { "format", "endnote" } }, 422, "Unsupported format: endnote" },
        { { { "content", "PMID- 31452104\nOWN - NLM\nTI  - Birds of the coast.\nAU  - Roe J\n" }, { "format", "ris" } },
            422,
            "This file holds MEDLINE records, as PubMed saves them, not RIS: save them from PubMed as RIS (or BibTeX) "
            "and import that file" },
        { { { "content", "FN Clarivate Analytics Web of Science\nVR 1.0\nPT J\nAU Roe, J\nTI Birds of the coast\n"
                         "PY 2020\nER\n\nEF\n" },
              { "format", "auto" } },
            422,
            "This file holds Web of Science records in their own text format, not RIS: export them from Web of Science "
            "as BibTeX (or RIS) and import that file" },
        { { { "format", "auto" } }, 400, "content is required" },
    };
    for (auto const& c : cases) {
        auto const reply = engine.renderer("POST", "/v1/references/import", c.body);
        EXPECT_EQ(reply->status, c.status) << c.body;
        EXPECT_EQ(detail(reply), c.detail) << c.body;
    }
    // A file cut off inside a character: what comes before it is read, and the reply says where it was cut.
    auto const cut = engine.renderer("POST", "/v1/references/import",
        json { { "content_base64",
                   fenk::base64_encode("TY  - JOUR\nTI  - Caf\xC3\xA9 society\nER  - \n"
                                       "TY  - JOUR\nTI  - Na\xC3\xAFve\nAU  - R\xC3") },
            { "format", "auto" } });
    ASSERT_EQ(cut->status, 200) << cut->body;
    auto const cut_body = json_body(cut);
    EXPECT_EQ(cut_body["added"], 2);
    EXPECT_EQ(cut_body["imported"][1]["title"], "Na\u00efve");
    EXPECT_EQ(cut_body["warnings"].back(),
        "line 6: the file ends inside a character, as if cut off; it was read up to that character");
    auto const export_reply = engine.renderer("POST", "/v1/references/export", json { { "format", "ris" } });
    EXPECT_EQ(export_reply->status, 422);
    EXPECT_EQ(detail(export_reply), "Unsupported export format: ris");
    auto const by_doi = engine.renderer("POST", "/v1/references/by-doi", json { { "doi", "10.1000/new" } });
    EXPECT_EQ(by_doi->status, 503);
    EXPECT_EQ(detail(by_doi), "DOI lookup needs the online catalogues, which are turned off");
    auto const not_doi = engine.renderer("POST", "/v1/references/by-doi", json { { "doi", "hello" } });
    EXPECT_EQ(not_doi->status, 422);
    EXPECT_EQ(detail(not_doi), "Not a DOI: hello");
    EXPECT_EQ(engine.renderer("GET", "/v1/references/p_0000000000000000")->status, 404);
    EXPECT_EQ(engine.renderer("GET", "/v1/jobs/j_0000000000000000")->status, 404);
    auto const bad_id = engine.renderer("POST", "/v1/references", json { { "paper_id", "../x" }, { "title", "t" } });
    EXPECT_EQ(detail(bad_id), "paper_id must use only letters, digits, '.', '_' and '-'");
}

TEST(ReferenceRoutes, export_then_import_elsewhere_gives_the_same_records)
{
    TemporaryFolder const first_data("references-roundtrip-a");
    TemporaryFolder const second_data("references-roundtrip-b");
    RunningEngine first(first_data.path);
    call(first, "POST", "/v1/references/import", json { { "content", library_bib }, { "format", "auto" } });
    auto const exported = call(first, "POST", "/v1/references/export", json { { "format", "bibtex" } });
    EXPECT_EQ(exported["count"], 4);

    RunningEngine second(second_data.path);
    call(second, "POST", "/v1/references/import", json { { "content", exported["content"] }, { "format", "auto" } });
    EXPECT_EQ(sorted_essentials(call(second, "GET", "/v1/references")["references"]),
        sorted_essentials(call(first, "GET", "/v1/references")["references"]));
    EXPECT_EQ(
        call(second, "POST", "/v1/references/export", json { { "format", "bibtex" } })["content"], exported["content"]);

    // Only the papers asked for, in citekey order; unknown ids are skipped and none at all exports nothing.
    auto const list = call(first, "GET", "/v1/references")["references"];
    auto const some = call(first, "POST", "/v1/references/export",
        json { { "format", "bibtex" }, { "paper_ids", { list[3]["paper_id"], "p_missing", list[2]["paper_id"] } } });
    EXPECT_EQ(some["count"], 2);
    EXPECT_LT(some["content"].get<std::string>().find("@article{muller,"),
        some["content"].get<std::string>().find("@inproceedings{vaswani2017,"));
    EXPECT_EQ(call(first, "POST", "/v1/references/export",
                  json { { "format", "bibtex" }, { "paper_ids", json::array() } })["content"],
        "");

    auto const metadata = call(first, "GET", "/v1/citations/metadata/" + list[3]["paper_id"].get<std::string>());
    EXPECT_EQ(metadata["citekey_candidates"], json({ "vaswani2017", "vaswani2017attention" }));
    EXPECT_EQ(metadata["doi"], "10.48550/arxiv.1706.03762");

    auto const found
        = call(first, "POST", "/v1/references/search", json { { "query", "attention \"NEAR(" }, { "top_k", 5 } });
    ASSERT_EQ(found["candidates"].size(), 1u);
    EXPECT_EQ(found["candidates"][0]["score"], 1.0);

    EXPECT_EQ(first.renderer("DELETE", "/v1/references/" + list[3]["paper_id"].get<std::string>())->status, 204);
    EXPECT_EQ(first.renderer("DELETE", "/v1/references/p_0000000000000000")->status, 204);
    EXPECT_EQ(call(first, "GET", "/v1/references")["references"].size(), 3u);
    EXPECT_TRUE(call(first, "POST", "/v1/references/search", json { { "query", "attention" } })["candidates"].empty());
}

TEST(ReferenceRoutes, imports_a_pdf_by_its_own_metadata_and_indexes_the_stored_copy)
{
    TemporaryFolder const data("references-pdf-data");
    TemporaryFolder const files("references-pdf-files");
    auto const original = make_pdf(files.path / "dropped", "paper",
        "Grounded Retrieval for Writers\n\nWe study retrieval. Published as "
        "doi:10.5555/grounded.2024.\n\\newpage\nSecond page about zebras.",
        "Grounded Retrieval for Writers");
    auto const untitled
        = make_pdf(files.path / "dropped", "untitled", "\\noindent First Line Of Page One\n\nmore text");
    std::ofstream(files.path / "fake.pdf") << "not a pdf";
    RunningEngine engine(data.path);

    auto const imported
        = call(engine, "POST", "/v1/references/import-pdf", json { { "file_path", original.string() } });
    EXPECT_FALSE(imported["already_in_library"].get<bool>());
    auto const paper = imported["paper"];
    EXPECT_EQ(paper["title"], "Grounded Retrieval for Writers");
    EXPECT_EQ(paper["authors"], json({ "Jane Doe", "John Roe" }));
    EXPECT_EQ(paper["doi"], "10.5555/grounded.2024");
    EXPECT_EQ(paper["pdf_status"], "missing"); // No file row until the stored copy is indexed.
    EXPECT_EQ(call(engine, "POST", "/v1/references/import-pdf",
                  json { { "file_path", untitled.string() } })["paper"]["title"],
        "First Line Of Page One");

    // The shell copies the PDF into the store, grants the store and asks for indexing.
    auto const store = files.path / "library" / "pdfs";
    auto const copy = store / paper["paper_id"].get<std::string>() / "paper.pdf";
    fs::create_directories(copy.parent_path());
    fs::copy_file(original, copy);
    ASSERT_EQ(engine.shell("/v1/fs/authorize-store", { { "root", store.string() } })->status, 200);
    auto const queued = call(
        engine, "POST", "/v1/index/paper", json { { "paper_id", paper["paper_id"] }, { "file_path", copy.string() } });
    EXPECT_EQ(queued["kind"], "paper");
    auto const finished = wait_for_job(engine, queued["id"]);
    EXPECT_EQ(finished["status"], "completed");
    EXPECT_EQ(finished["detail"], "Indexed 2 pages");
    EXPECT_FALSE(finished["finished_at"].is_null());

    auto const detail_reply = call(engine, "GET", "/v1/references/" + paper["paper_id"].get<std::string>());
    EXPECT_EQ(detail_reply["paper"]["pdf_status"], "stored");
    EXPECT_EQ(detail_reply["paper"]["index_status"], "indexed");
    ASSERT_EQ(detail_reply["files"].size(), 1u);
    EXPECT_EQ(detail_reply["files"][0]["path"], copy.string());
    EXPECT_EQ(detail_reply["files"][0]["page_count"], 2);

    // The same bytes, or the same DOI (a copy downloaded again, other bytes), are the same paper, which says it has
    // its PDF, so the library does not store the copy as a second PDF of the paper.
    auto const redownloaded = make_pdf(files.path / "redownloaded", "paper",
        "Grounded Retrieval for Writers\n\nWe study retrieval again. Published as doi:10.5555/grounded.2024.",
        "Grounded Retrieval for Writers");
    for (auto const& pdf : { original, redownloaded }) {
        auto const again = call(engine, "POST", "/v1/references/import-pdf", json { { "file_path", pdf.string() } });
        EXPECT_TRUE(again["already_in_library"].get<bool>()) << pdf;
        EXPECT_EQ(again["paper"]["paper_id"], paper["paper_id"]) << pdf;
        EXPECT_EQ(again["paper"]["pdf_status"], "stored") << pdf;
    }

    struct Case {
        std::string path;
        std::string route;
        int status;
        std::string detail;
    };
    Case const refusals[] = {
        { (files.path / "fake.pdf").string(), "/v1/references/import-pdf", 422, "This file is not a PDF" },
        { (files.path / "missing.pdf").string(), "/v1/references/import-pdf", 404, "file not found" },
        { original.string(), "/v1/index/paper", 403, "file is outside the PDF store" },
        { (store / "gone.pdf").string(), "/v1/index/paper", 404, "file not found" },
    };
    for (auto const& c : refusals) {
        auto const reply
            = engine.renderer("POST", c.route, json { { "paper_id", paper["paper_id"] }, { "file_path", c.path } });
        EXPECT_EQ(reply->status, c.status) << c.path;
        EXPECT_EQ(detail(reply), c.detail) << c.path;
    }

    // Waiting for the job: the reply is the finished job.
    auto const waited = call(engine, "POST", "/v1/index/paper",
        json { { "paper_id", paper["paper_id"] }, { "file_path", copy.string() }, { "background", false } });
    EXPECT_EQ(waited["status"], "completed");
    EXPECT_EQ(call(engine, "GET", "/v1/references/" + paper["paper_id"].get<std::string>())["files"].size(), 1u);

    // A removed paper leaves no job naming its stored copy.
    EXPECT_EQ(engine.renderer("DELETE", "/v1/references/" + paper["paper_id"].get<std::string>())->status, 204);
    for (auto const& job : { queued["id"], waited["id"] })
        EXPECT_EQ(engine.renderer("GET", "/v1/jobs/" + job.get<std::string>())->status, 404) << job;
}

namespace {

// Imports the PDF as the library does, stores a copy in `store` and waits for its indexing; the paper's record.
json add_indexed_pdf(RunningEngine& engine, fs::path const& pdf, fs::path const& store)
{
    auto const paper
        = call(engine, "POST", "/v1/references/import-pdf", json { { "file_path", pdf.string() } })["paper"];
    auto const copy = store / paper["paper_id"].get<std::string>() / "paper.pdf";
    fs::create_directories(copy.parent_path());
    fs::copy_file(pdf, copy);
    EXPECT_EQ(engine.shell("/v1/fs/authorize-store", { { "root", store.string() } })->status, 200);
    auto const job = call(
        engine, "POST", "/v1/index/paper", json { { "paper_id", paper["paper_id"] }, { "file_path", copy.string() } });
    EXPECT_EQ(wait_for_job(engine, job["id"])["status"], "completed");
    return call(engine, "GET", "/v1/references/" + paper["paper_id"].get<std::string>());
}

json find_evidence(RunningEngine& engine, json const& request)
{
    return call(engine, "POST", "/v1/evidence/find", request)["passages"];
}

}

TEST(EvidenceRoutes, ranks_indexed_passages_by_bm25_and_never_reads_the_claim_as_query_syntax)
{
    TemporaryFolder const data("evidence-data");
    TemporaryFolder const files("evidence-files");
    RunningEngine engine(data.path, { { "FENK_ENGINE_SCRIPTED_AGENT", "1" } });
    EXPECT_EQ(find_evidence(engine, { { "claim", "zebras graze" } }), json::array()); // An empty index.

    std::string filler;
    for (int index = 0; index < 12; ++index)
        filler += "Sentence " + std::to_string(index) + " talks about nothing in particular at all. ";
    auto const savanna = make_pdf(files.path, "savanna",
        "Zebras graze on the open savanna in large herds.\n\n" + filler
            + "Striped zebras rest near water holes at dusk. " + filler + "\n\\newpage\nLions hunt zebras at night.",
        "Life on the Savanna");
    auto const models = make_pdf(files.path, "models",
        "Transformers attend to every token. Attention weights are learned.\n\nZebras appear once here.",
        "Attention Models");
    auto const store = files.path / "library" / "pdfs";
    auto const first = add_indexed_pdf(engine, savanna, store);
    auto const second = add_indexed_pdf(engine, models, store);

    auto const passages = find_evidence(engine, { { "claim", "Do zebras graze on the savanna?" } });
    ASSERT_GE(passages.size(), 3u);
    auto const& best = passages[0];
    EXPECT_EQ(best["paper_id"], first["paper"]["paper_id"]);
    EXPECT_EQ(best["file_id"], first["files"][0]["file_id"]);
    EXPECT_EQ(best["title"], "Life on the Savanna");
    EXPECT_EQ(best["citekey"], first["paper"]["citekey"]);
    EXPECT_EQ(best["page_no"], 1);
    EXPECT_EQ(best["confidence"], 1.0);
    ASSERT_FALSE(best["rects"].empty()) << best;
    for (auto const& rect : best["rects"]) { // Boxes of text lines on a letter page, from its top left.
        EXPECT_EQ(rect["coord_origin"], "TOPLEFT");
        EXPECT_LT(rect["l"].get<double>(), rect["r"].get<double>());
        EXPECT_LT(rect["t"].get<double>(), rect["b"].get<double>());
        EXPECT_GT(rect["l"].get<double>(), 0);
        EXPECT_LT(rect["r"].get<double>(), 612);
    }
    EXPECT_LT(best["rects"][0]["t"].get<double>(), 200); // The first paragraph, near the top.
    EXPECT_TRUE(best["text"].get<std::string>().starts_with("Zebras graze on the open savanna")) << best;
    EXPECT_LE(best["matched_text"].get<std::string>().size(), 400u);
    EXPECT_NE(best["matched_text"].get<std::string>().find("savanna"), std::string::npos) << best;
    double previous = 1.0;
    for (auto const& passage : passages) {
        auto const confidence = passage["confidence"].get<double>();
        EXPECT_GT(confidence, 0);
        EXPECT_LE(confidence, previous);
        previous = confidence;
    }

    // The same search over pages, by query.
    auto const hits = call(engine, "POST", "/v1/search", json { { "query", "zebras graze \"savanna" } })["hits"];
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0]["paper_id"], first["paper"]["paper_id"]);
    EXPECT_EQ(hits[0]["page_no"], 1);
    EXPECT_EQ(hits[0]["score"], 1.0);
    EXPECT_EQ(hits[0]["text"], best["text"]);
    EXPECT_EQ(detail(engine.renderer("POST", "/v1/search", json { { "claim", "zebras" } })), "query is required");

    // Narrowed to one paper; cut to top_k.
    auto const narrowed
        = find_evidence(engine, { { "claim", "zebras" }, { "paper_ids", { second["paper"]["paper_id"] } } });
    ASSERT_EQ(narrowed.size(), 1u);
    EXPECT_EQ(narrowed[0]["paper_id"], second["paper"]["paper_id"]);
    EXPECT_EQ(narrowed[0]["confidence"], 1.0);
    EXPECT_EQ(find_evidence(engine, { { "claim", "zebras" }, { "top_k", 1 } }).size(), 1u);
    EXPECT_EQ(find_evidence(engine, { { "claim", "zebras" }, { "paper_ids", json::array() } }), json::array());

    // Whatever the claim holds, it is only words: FTS5 operators and quotes neither fail nor change the match.
    for (auto const* claim : { "\"zebras", "zebras NOT savanna", "zebras AND", "NEAR(zebras lions)", "text:zebras",
             "zebras*", "^zebras", "(zebras", "-zebras", "zebras OR" })
        EXPECT_FALSE(find_evidence(engine, { { "claim", claim } }).empty()) << claim;
    for (auto const* claim : { "", "   ", "?! \" * :", "a I" })
        EXPECT_EQ(find_evidence(engine, { { "claim", claim } }), json::array()) << claim;

    struct Case {
        json body;
        std::string detail;
    };
    Case const refusals[] = {
        { json::object(), "claim is required" },
        { { { "claim", "zebras" }, { "top_k", 0 } }, "top_k must be a whole number from 1 to 100" },
        { { { "claim", "zebras" }, { "top_k", 101 } }, "top_k must be a whole number from 1 to 100" },
        { { { "claim", "zebras" }, { "paper_ids", "p_1" } }, "paper_ids must be a list of texts" },
    };
    for (auto const& c : refusals) {
        auto const reply = engine.renderer("POST", "/v1/evidence/find", c.body);
        EXPECT_EQ(reply->status, 400) << c.body;
        EXPECT_EQ(detail(reply), c.detail) << c.body;
    }

    // The scripted assistant's evidence search reports what the library holds.
    auto const answer = engine.renderer("POST", "/v1/agent/sessions/evidence-chat/messages",
        json { { "provider", "codex" }, { "prompt", "Where do zebras graze?" }, { "turnId", "t-1" } });
    EXPECT_EQ(answer->status, 200);
    auto const count = find_evidence(engine, { { "claim", "Where do zebras graze?" } }).size();
    EXPECT_NE(answer->body.find("found " + std::to_string(count) + " passages"), std::string::npos) << answer->body;

    // A deleted paper's pages are no longer evidence.
    ASSERT_EQ(
        engine.renderer("DELETE", "/v1/references/" + second["paper"]["paper_id"].get<std::string>())->status, 204);
    for (auto const& passage : find_evidence(engine, { { "claim", "zebras" } }))
        EXPECT_EQ(passage["paper_id"], first["paper"]["paper_id"]);
}

TEST(EvidenceRoutes, a_gazette_set_in_vertical_columns_is_read_column_by_column_and_found_by_its_words)
{
    // One made by a word processor from its vertical page layout (fixtures/word/make.py), one as a typesetting system
    // writes it: a font the file does not embed, Shift-JIS codes through a vertical CMap, no ToUnicode map
    // (fixtures/gazette_typeset.py).
    auto const fixtures = fs::path(FENK_SOURCE_DIR) / "engine" / "tests" / "fixtures";
    for (auto const& pdf : { fixtures / "word" / "gazette.pdf", fixtures / "gazette-typeset.pdf" }) {
        SCOPED_TRACE(pdf.filename().string());
        TemporaryFolder const data("evidence-vertical");
        TemporaryFolder const files("evidence-vertical-files");
        RunningEngine engine(data.path);
        auto const gazette = add_indexed_pdf(engine, pdf, files.path);
        auto const id = gazette["paper"]["paper_id"];
        EXPECT_EQ(gazette["paper"].value("text_status", json()), json()) << gazette["paper"]; // It can be read.
        for (auto const* claim : { "官報", "道路交通法", "自動運行装置" }) {
            auto const found = find_evidence(engine, { { "claim", claim } });
            ASSERT_FALSE(found.empty()) << claim;
            EXPECT_EQ(found[0]["paper_id"], id) << claim;
            EXPECT_NE(found[0]["text"].get<std::string>().find(claim), std::string::npos) << claim << ": " << found[0];
        }
        auto const passage = find_evidence(engine, { { "claim", "道路交通法の一部を改正する法律" } });
        ASSERT_FALSE(passage.empty());
        EXPECT_NE(passage[0]["text"].get<std::string>().find("道路交通法の一部を改正する法律をここに公布する。"),
            std::string::npos)
            << passage[0];
    }
}

TEST(EvidenceRoutes, answers_from_the_paper_on_screen_first_and_finds_chinese_words_inside_sentences)
{
    TemporaryFolder const data("evidence-shown");
    TemporaryFolder const files("evidence-shown-files");
    RunningEngine engine(data.path);
    auto const store = files.path / "library" / "pdfs";
    std::string filler;
    for (int index = 0; index < 30; ++index)
        filler += "Replicas gossip about membership in round " + std::to_string(index) + " of the protocol. ";
    auto const shown = add_indexed_pdf(engine,
        make_pdf(files.path, "dynamo",
            "\\section*{Abstract}We present a highly available key-value store.\n\n" + filler
                + "\n\\newpage\n\\section{Partitioning}Consistent hashing spreads keys over nodes.\n\n" + filler
                + "\n\\newpage\n\\section{Conclusion}Eventual consistency serves the shopping cart well.",
            "Dynamo"),
        store);
    auto const other = add_indexed_pdf(engine,
        make_pdf(files.path, "thesis",
            "The main contribution of this paper is a survey of key-value stores and their contribution to the web.",
            "Survey"),
        store);
    auto const shown_id = shown["paper"]["paper_id"].get<std::string>();
    auto const pages_of = [&](json const& passages) {
        std::vector<std::pair<std::string, int>> found;
        for (auto const& passage : passages)
            found.emplace_back(passage["paper_id"] == shown_id ? "shown" : "other", passage["page_no"].get<int>());
        return found;
    };
    using Page = std::pair<std::string, int>;
    using Pages = std::vector<Page>;

    // A question about the paper as a whole takes its abstract and conclusion first, words or none.
    auto const contribution = find_evidence(engine,
        { { "claim", "What is the main contribution of this paper?" }, { "include_paper_ids", { shown_id } } });
    ASSERT_GE(contribution.size(), 3u);
    EXPECT_EQ(pages_of(contribution)[0], (Page { "shown", 1 }));
    EXPECT_EQ(pages_of(contribution)[1], (Page { "shown", 3 }));
    EXPECT_NE(contribution[0]["matched_text"].get<std::string>().find("Abstract"), std::string::npos) << contribution[0];
    auto const summary = pages_of(find_evidence(engine,
        { { "claim", "Summarize the key points of this document." }, { "include_paper_ids", { shown_id } } }));
    ASSERT_GE(summary.size(), 2u);
    EXPECT_EQ(Pages(summary.begin(), summary.begin() + 2), Pages({ { "shown", 1 }, { "shown", 3 } }));
    // Its matching passages before the library's, and the library's where they add.
    EXPECT_EQ(pages_of(find_evidence(engine, { { "claim", "consistent hashing of keys" }, { "include_paper_ids", { shown_id } } }))
                  .front(),
        (Page { "shown", 2 }));
    auto const without = pages_of(find_evidence(engine, { { "claim", "What is the main contribution of this paper?" } }));
    EXPECT_EQ(without.front(), (Page { "other", 1 }));

    // Chinese: a word inside sentences written without blanks.
    auto const chinese = add_indexed_pdf(
        engine, fs::path(FENK_SOURCE_DIR) / "renderer" / "reader" / "fixtures" / "cjk" / "main.pdf", store);
    auto const found = find_evidence(engine, { { "claim", "矮袋鼠在哪里生活？" } });
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0]["paper_id"], chinese["paper"]["paper_id"]);
    EXPECT_NE(found[0]["matched_text"].get<std::string>().find("矮袋鼠"), std::string::npos) << found[0];
    EXPECT_EQ(other["paper"]["title"], "Survey");
}

TEST(ReferenceRoutes, looks_a_doi_up_in_the_catalogues_only_when_they_are_on)
{
    {
        TemporaryFolder const data("by-doi-off");
        RunningEngine engine(data.path);
        auto const reply = engine.renderer("POST", "/v1/references/by-doi", json { { "doi", "10.1000/known" } });
        EXPECT_EQ(reply->status, 503);
        EXPECT_EQ(detail(reply), "DOI lookup needs the online catalogues, which are turned off");
    }
    FakeCatalogues catalogues;
    TemporaryFolder const data("by-doi-on");
    RunningEngine engine(data.path, catalogues.environment());

    auto const found
        = call(engine, "POST", "/v1/references/by-doi", json { { "doi", " https://doi.org/10.1000/KNOWN" } });
    EXPECT_FALSE(found["already_in_library"].get<bool>());
    auto const& paper = found["paper"];
    EXPECT_EQ(paper["title"], "Known Work");
    EXPECT_EQ(paper["authors"], json({ "Ada Lovelace" }));
    EXPECT_EQ(paper["year"], 2020);
    EXPECT_EQ(paper["venue"], "Journal of Fakes");
    EXPECT_EQ(paper["doi"], "10.1000/known");
    EXPECT_EQ(paper["openalex_id"], "W1");
    EXPECT_EQ(paper["cited_by_count"], 9);
    EXPECT_EQ(paper["open_access_url"], "https://example.org/known.pdf");
    EXPECT_EQ(paper["citekey"], "lovelace2020known");
    EXPECT_EQ(call(engine, "GET", "/v1/references")["references"].size(), 1u);

    // A DOI in the library is answered without asking the catalogues again.
    auto const asked = catalogues.requests.load();
    auto const again = call(engine, "POST", "/v1/references/by-doi", json { { "doi", "doi:10.1000/known" } });
    EXPECT_TRUE(again["already_in_library"].get<bool>());
    EXPECT_EQ(again["paper"]["paper_id"], paper["paper_id"]);
    EXPECT_EQ(catalogues.requests.load(), asked);

    // A PDF's DOI brings the catalogues' record; when they fail, the PDF's own metadata is used.
    TemporaryFolder const files("by-doi-pdfs");
    auto const enriched = call(engine, "POST", "/v1/references/import-pdf",
        json { { "file_path",
            make_pdf(files.path, "enriched", "Text citing doi:10.1000/openalex-only here.", "Local Title")
                .string() } });
    EXPECT_EQ(enriched["paper"]["title"], "From OpenAlex");
    EXPECT_EQ(enriched["paper"]["authors"], json({ "Grace Hopper" }));
    EXPECT_EQ(enriched["paper"]["year"], 2018);
    EXPECT_EQ(enriched["paper"]["doi"], "10.1000/openalex-only");
    auto const unenriched = call(engine, "POST", "/v1/references/import-pdf",
        json { { "file_path", make_pdf(files.path, "plain", "See doi:10.1000/broken now.", "Local Title").string() } });
    EXPECT_EQ(unenriched["paper"]["title"], "Local Title");
    EXPECT_EQ(unenriched["paper"]["doi"], "10.1000/broken");
    auto const alone = call(engine, "POST", "/v1/references/by-doi", json { { "doi", "10.1000/openalex-only" } });
    EXPECT_TRUE(alone["already_in_library"].get<bool>());
    EXPECT_EQ(alone["paper"]["paper_id"], enriched["paper"]["paper_id"]);
    EXPECT_EQ(call(engine, "POST", "/v1/references/by-doi", json { { "doi", "10.1000/nowhere" } }),
        (json { { "paper", nullptr }, { "already_in_library", false } }));

    struct Case {
        std::string doi;
        int status;
        std::string detail;
    };
    Case const failures[] = {
        { "10.1000/other-broken", 503, "could not reach the online catalogues: the catalogue answered HTTP 503" },
        { "10.1000/slow", 503, "could not reach the online catalogues: Operation timed out" },
        { "hello", 422, "Not a DOI: hello" },
    };
    for (auto const& c : failures) {
        auto const reply = engine.renderer("POST", "/v1/references/by-doi", json { { "doi", c.doi } });
        EXPECT_EQ(reply->status, c.status) << c.doi;
        EXPECT_TRUE(detail(reply).starts_with(c.detail)) << detail(reply);
    }
    EXPECT_EQ(call(engine, "GET", "/v1/references")["references"].size(), 3u);
}

TEST(ReferenceRoutes, tells_distinct_works_apart_and_counts_each_file)
{
    TemporaryFolder const data("references-duplicates");
    RunningEngine engine(data.path);
    // A regular column shares its title and year across issues; two authors' reports share theirs too.
    constexpr char columns[] = R"(@article{p1, title={From the president}, author={Beeton, Barbara}, year=1990,
  journal={TUGboat}, volume=11, number=1, pages={3--4}}
@article{p2, title={From the President}, author={Beeton, B.}, year=1990, journal={TUGboat}, volume=11, number=2,
  pages={151}}
@article{c1, title={Chairman's report}, author={Alpha, Ann}, year=1985}
@article{c2, title={Chairman's report}, author={Beta, Bob}, year=1985}
@article{d1, title={Same work}, author={Doe, J.}, year=2000, doi={10.1000/a}}
@article{d2, title={Same Work!}, author={John Doe}, year=2000, pages={3-4}}
@article{d3, title={Same work}, author={Doe, J.}, year=2000, doi={10.1000/b}}
@misc{u1, author={Nobody}, note={no title}}
@set{s, entryset={p1,p2}}
@article{lua, title={{\LuaTeX: Howling to the moon}}, author={Hagen, Hans}, year=2008}
)";
    auto const first
        = call(engine, "POST", "/v1/references/import", json { { "content", columns }, { "format", "bibtex" } });
    EXPECT_EQ(first["added"], 8);
    EXPECT_EQ(first["merged"], 1); // d2 is d1: one of them lacks a DOI, the rest agrees; d2 brings its pages.
    EXPECT_EQ(first["already_in_library"], 0);
    EXPECT_EQ(first["skipped_count"], 1);
    EXPECT_EQ(first["skipped"], json::array({ "line 11: a @set only groups other entries; it is not a work" }));
    EXPECT_EQ(first["imported"][5]["paper_id"], first["imported"][4]["paper_id"]);

    // Again: every entry, the untitled one too, is already in the library.
    auto const again
        = call(engine, "POST", "/v1/references/import", json { { "content", columns }, { "format", "bibtex" } });
    EXPECT_EQ(again["added"], 0);
    EXPECT_EQ(again["already_in_library"], 9);
    EXPECT_EQ(call(engine, "GET", "/v1/references")["references"].size(), 8u);

    auto const found = call(engine, "POST", "/v1/references/search", json { { "query", "LuaTeX" } })["candidates"];
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["paper"]["title"], "LuaTeX: Howling to the moon");

    // A Latin-1 file, sent as its bytes, reads as it was meant.
    auto const latin = call(engine, "POST", "/v1/references/import",
        json { { "content_base64", fenk::base64_encode("@article{m, title={M\xFCller \x96 caf\xE9}, year=1999}") },
            { "format", "auto" } });
    EXPECT_EQ(latin["imported"][0]["title"], "Müller – café");
    // Or as the body itself, the format in the query.
    auto const raw = engine.client.Post("/v1/references/import?format=ris",
        { { "Authorization", std::string("Bearer ") + test_session_token }, { "Origin", "fenk-app://localhost" } },
        "TY  - JOUR\nTI  - Caf\xE9 au lait\nER  - \n", "application/octet-stream");
    ASSERT_EQ(raw->status, 200) << raw->body;
    EXPECT_EQ(json_body(raw)["imported"][0]["title"], "Café au lait");
    // A GBK file becomes its Chinese, never mojibake; one whose encoding cannot be told is refused by its name.
    auto const gbk = engine.client.Post("/v1/references/import?format=bibtex&name=%E5%87%AF.bib",
        { { "Authorization", std::string("Bearer ") + test_session_token }, { "Origin", "fenk-app://localhost" } },
        read_all(std::filesystem::path(FENK_SOURCE_DIR) / "engine" / "tests" / "fixtures" / "gbk.bib"),
        "application/octet-stream");
    ASSERT_EQ(gbk->status, 200) << gbk->body;
    EXPECT_EQ(json_body(gbk)["imported"][0]["title"], "基于深度学习的图像识别研究");
    auto const unknown = engine.client.Post("/v1/references/import?format=bibtex&name=%E5%87%AF.bib",
        { { "Authorization", std::string("Bearer ") + test_session_token }, { "Origin", "fenk-app://localhost" } },
        "@misc{k, author={\xBF\xAD\xC8\xF6}}", "application/octet-stream");
    EXPECT_EQ(unknown->status, 422);
    EXPECT_TRUE(detail(unknown).starts_with("“凯.bib” is not text in UTF-8")) << unknown->body;
}

TEST(ReferenceRoutes, a_pdf_whose_authors_or_year_cannot_be_read_is_the_entry_of_its_title)
{
    TemporaryFolder const data("references-unknown-side");
    TemporaryFolder const files("references-unknown-side-files");
    RunningEngine engine(data.path);
    // Page 1 prints its byline as plain text, which gives the engine neither authors nor a year.
    auto const pdf = [&](std::string const& name, std::string const& title) {
        return latex_pdf(files.path, name,
            "\\documentclass{article}\\pagestyle{empty}\\begin{document}\\section*{" + title
                + "}\nBea Wombat, 2019.\n\nWombats sleep in burrows through the day.\n\\end{document}\n");
    };
    // Its document information names the author: authors but no year.
    auto const pdf_by = [&](std::string const& name, std::string const& title, std::string const& author) {
        return latex_pdf(files.path, name,
            "\\documentclass{article}\\usepackage[pdfauthor={" + author
                + "}]{hyperref}\\pagestyle{empty}\\begin{document}\\section*{" + title
                + "}\nWombats sleep in burrows through the day.\n\\end{document}\n");
    };
    // Either side added first; the paper each addition lands on.
    auto const add = [&](std::string const& side) {
        if (side.ends_with(".pdf")) {
            auto const reply = call(engine, "POST", "/v1/references/import-pdf", json { { "file_path", side } });
            return reply["paper"]["paper_id"].get<std::string>();
        }
        auto const reply
            = call(engine, "POST", "/v1/references/import", json { { "content", side }, { "format", "bibtex" } });
        return reply["imported"][0]["paper_id"].get<std::string>();
    };
    auto const entry = [](std::string const& key, std::string const& title, std::string const& rest) {
        return "@article{" + key + ", title={" + title + "}, " + rest + "}";
    };
    struct Case {
        char const* what;
        std::string first;
        std::string second;
        bool one_paper;
    };
    Case const cases[] = {
        { "PDF, then its entry", pdf("sleep", "Sleep Patterns of the Wombat").string(),
            entry("w", "Sleep patterns of the wombat.", "author={Wombat, Bea}, year={2019}"), true },
        { "entry, then its PDF", entry("d", "Digging Habits of the Wombat", "author={Wombat, Bea}, year={2019}"),
            pdf("digging", "Digging Habits of the Wombat").string(), true },
        { "a generic title, PDF first", pdf("editorial", "Editorial").string(),
            entry("e", "Editorial", "author={Wombat, Bea}, year={2019}"), false },
        { "a generic title, entry first", entry("l", "Letter to the Editor", "author={Wombat, Bea}, year={2019}"),
            pdf("letter", "Letter to the Editor").string(), false },
        { "a year that conflicts", entry("y", "Burrow Temperatures of the Wombat", "year={2018}"),
            entry("z", "Burrow temperatures of the wombat", "author={Wombat, Bea}, year={2019}"), false },
        { "a PDF naming its author but no year, then its entry",
            pdf_by("nests", "Nest Linings of the Wombat", "Bea Wombat").string(),
            entry("n", "Nest Linings of the Wombat", "author={Wombat, Bea}, year={2019}"), true },
        { "an entry, then its PDF naming its author but no year",
            entry("t", "Tunnel Lengths of the Wombat", "author={Wombat, Bea}, year={2019}"),
            pdf_by("tunnels", "Tunnel Lengths of the Wombat", "Bea Wombat").string(), true },
        { "a PDF naming another author", pdf_by("scats", "Scat Cubes of the Wombat", "Cy Numbat").string(),
            entry("s", "Scat Cubes of the Wombat", "author={Wombat, Bea}, year={2019}"), false },
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        auto const first = add(each.first);
        auto const second = add(each.second);
        EXPECT_EQ(first == second, each.one_paper) << first << " and " << second;
    }
    EXPECT_EQ(call(engine, "GET", "/v1/references")["references"].size(), 12u);

    // The entry fills what the PDF's paper lacked, and its key finds the paper.
    auto const sleep = call(engine, "POST", "/v1/references/search", json { { "query", "sleep" } })["candidates"];
    ASSERT_EQ(sleep.size(), 1u);
    auto const paper = call(engine, "GET", "/v1/references/" + sleep[0]["paper"]["paper_id"].get<std::string>());
    EXPECT_EQ(paper["paper"]["title"], "Sleep Patterns of the Wombat");
    EXPECT_EQ(paper["paper"]["authors"], json({ "Bea Wombat" }));
    EXPECT_EQ(paper["paper"]["year"], 2019);
    EXPECT_EQ(paper["paper"]["citekey_aliases"], json::array({ "w" }));
}

TEST(ReferenceRoutes, merges_the_entries_of_one_work_keeping_every_field_and_key)
{
    // TeX Live's own example file: most entry types come "-minimal", "-full" and "-crossref", one work each.
    auto const xampl = read_all("/usr/share/texlive/texmf-dist/bibtex/bib/base/xampl.bib");
    ASSERT_FALSE(xampl.empty());
    TemporaryFolder const data("references-merge");
    RunningEngine engine(data.path);
    auto const first = call(engine, "POST", "/v1/references/import", json { { "content", xampl }, { "format", "auto" } });
    // "booklet-minimal" and "manual-minimal" give only a title, "unpublished-minimal" no year: the "-full" entry of
    // that title is their work.
    EXPECT_EQ(first["added"], 19);
    EXPECT_EQ(first["merged"], 17);
    EXPECT_EQ(first["already_in_library"], 0);

    auto const text
        = call(engine, "POST", "/v1/references/export", json { { "format", "bibtex" } })["content"].get<std::string>();
    auto const entry = [&](std::string const& head) {
        auto const at = text.find(head);
        return at == std::string::npos ? std::string() : text.substr(at, text.find("\n}\n", at) - at);
    };
    auto const article = entry("@article{article-minimal,");
    for (auto const* field : { "journal = {\\mbox{G-Animal's} Journal}", "volume = {41}", "pages = {73+}",
             "note = {This is a full ARTICLE entry}", "ids = {article-full, article-crossref}" })
        EXPECT_NE(article.find(field), std::string::npos) << field << " in\n" << article;
    // BibTeX, which knows no `ids`, finds each merged key as a copy right after the paper's entry.
    EXPECT_GT(text.find("@article{article-full,"), text.find("@article{article-minimal,"));
    EXPECT_NE(entry("@article{article-full,").find("volume = {41}"), std::string::npos);
    // The file's @preamble defines \noopsort, which its years use: it comes before them.
    EXPECT_TRUE(text.starts_with("@preamble{{\\newcommand{\\noopsort}[1]{}")) << text.substr(0, 200);
    EXPECT_NE(entry("@book{book-minimal,").find("year = {{\\noopsort{1973c}}1981}"), std::string::npos);

    // The merged keys find the paper, and cite it.
    auto const found
        = call(engine, "POST", "/v1/references/search", json { { "query", "article-crossref" } })["candidates"];
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0]["paper"]["citekey"], "article-minimal");
    auto const id = found[0]["paper"]["paper_id"].get<std::string>();
    auto const keys = call(engine, "GET", "/v1/citations/metadata/" + id)["citekey_candidates"];
    EXPECT_NE(std::ranges::find(keys, json("article-crossref")), keys.end()) << keys;
    EXPECT_EQ(call(engine, "GET", "/v1/references/" + id)["paper"]["citekey_aliases"],
        json::array({ "article-full", "article-crossref" }));

    // The first value of a field wins; the other entry fills the gaps, DOI and abstract too.
    constexpr char twice[] = R"(@article{a1, title={Same Work}, author={Doe, Jane}, year=2001, journal={First},
  pages={1--2}}
@article{a2, title={Same work}, author={Jane Doe}, year=2001, journal={Second}, doi={10.1000/X1}, abstract={Said.}})";
    auto const pair = call(engine, "POST", "/v1/references/import", json { { "content", twice }, { "format", "bibtex" } });
    EXPECT_EQ(pair["added"], 1);
    EXPECT_EQ(pair["merged"], 1);
    auto const paper = call(engine, "GET", "/v1/references/" + pair["imported"][0]["paper_id"].get<std::string>())["paper"];
    EXPECT_EQ(paper["venue"], "First");
    EXPECT_EQ(paper["doi"], "10.1000/x1");
    EXPECT_EQ(paper["abstract"], "Said.");
    // Again, nothing is new: both entries are already in the library.
    auto const again = call(engine, "POST", "/v1/references/import", json { { "content", twice }, { "format", "bibtex" } });
    EXPECT_EQ(again["merged"], 0);
    EXPECT_EQ(again["already_in_library"], 2);

    // The whole library exported and imported again adds nothing, untitled entries with suffixed keys too.
    call(engine, "POST", "/v1/references/import",
        json { { "content", "@misc{same, title={Titled}, year=2001}\n@misc{same, note={untitled}, year=2002}\n"
                            "@misc{same, note={untitled too}}" },
            { "format", "bibtex" } });
    auto const whole = call(engine, "POST", "/v1/references/export", json { { "format", "bibtex" } })["content"];
    auto const back = call(engine, "POST", "/v1/references/import", json { { "content", whole }, { "format", "bibtex" } });
    EXPECT_EQ(back["added"], 0);
    EXPECT_EQ(back["merged"], 0);
}

TEST(ReferenceRoutes, export_writes_each_imported_entry_back_whole)
{
    TemporaryFolder const first_data("references-entries-a");
    TemporaryFolder const second_data("references-entries-b");
    RunningEngine first(first_data.path);
    constexpr char entries[] = R"(@string{aw = {Addison-Wesley}}
@Book{knuth84, author = {Knuth, Donald E.}, title = {The {\TeX}book}, publisher = aw, address = {Reading, MA},
  year = 1984, edition = {2nd}, volume = {A}, series = {Computers and Typesetting}, isbn = {0-201-13447-0},
  month = jan, note = {With {\AmS} fonts}}
@inproceedings{part, title = {A Part}, author = {Roe, Rita}, crossref = {proc}, pages = {1--10}}
@proceedings{proc, title = {Proceedings of Things}, editor = {Editor, Ed}, year = 2001, publisher = {ACM}}
@phdthesis{thesis, title = {On {C:\}}, author = {Student, Sam}, school = {Uni}, year = 2010}
)";
    call(first, "POST", "/v1/references/import", json { { "content", entries }, { "format", "bibtex" } });
    call(first, "POST", "/v1/references/import",
        json { { "content",
                   "TY  - CHAP\nID  - chap1\nAU  - Doe, Jane\nTI  - A Chapter\nT2  - The Book\nPY  - 2019\n"
                   "SP  - 12\nEP  - 15\nPB  - Pub\nER  - \n" },
            { "format", "ris" } });
    auto const exported = call(first, "POST", "/v1/references/export", json { { "format", "bibtex" } })["content"];
    auto const text = exported.get<std::string>();
    for (auto const* expected :
        { "@book{knuth84,\n  author = {Knuth, Donald E.},\n  title = {The {\\TeX}book},\n  publisher = "
          "{Addison-Wesley},\n  address = {Reading, MA},\n  year = {1984},\n  edition = {2nd},\n  volume = {A},\n  "
          "series = {Computers and Typesetting},\n  isbn = {0-201-13447-0},\n  month = jan,\n  note = {With "
          "{\\AmS} fonts}\n}\n",
            "@inproceedings{part,\n  title = {A Part},\n  author = {Roe, Rita},\n  crossref = {proc},\n  pages = "
            "{1--10},\n  booktitle = "
            "{Proceedings of Things},\n  editor = {Editor, Ed},\n  year = {2001},\n  publisher = {ACM}\n}\n",
            "@phdthesis{thesis,\n  title = {On {C:\\}},\n  author = {Student, Sam},\n  school = {Uni},\n  year = "
            "{2010}\n}\n",
            "@incollection{chap1,\n  author = {Doe, Jane},\n  title = {A Chapter},\n  booktitle = {The Book},\n  year "
            "= "
            "{2019},\n  pages = {12--15},\n  publisher = {Pub}\n}\n" })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;

    // Imported again, the export adds nothing; elsewhere it gives the same types, keys and fields.
    auto const again
        = call(first, "POST", "/v1/references/import", json { { "content", exported }, { "format", "bibtex" } });
    EXPECT_EQ(again["added"], 0);
    RunningEngine second(second_data.path);
    EXPECT_EQ(call(second, "POST", "/v1/references/import",
                  json { { "content", exported }, { "format", "bibtex" } })["added"],
        5);
    EXPECT_EQ(call(second, "POST", "/v1/references/export", json { { "format", "bibtex" } })["content"], exported);
}

TEST(ReferenceRoutes, a_key_another_paper_has_is_said_with_the_key_the_paper_got)
{
    TemporaryFolder const data("references-taken-keys");
    RunningEngine engine(data.path);
    auto const import = [&](std::string const& content) {
        return call(engine, "POST", "/v1/references/import",
            json { { "content_base64", fenk::base64_encode(content) }, { "format", "bibtex" } });
    };
    import("@article{smith2020, title={Sparse Coding of Natural Images}, author={Smith, Ann}, year=2020}");
    auto const second = import("@article{smith2020, title={Graph Methods for Proteins}, author={Smith, Bo}, year=2020}");
    ASSERT_EQ(second["added"], 1);
    EXPECT_EQ(second["imported"][0]["citekey"], "smith2020graph");
    EXPECT_EQ(second["imported"][0]["file_key"], "smith2020");
    auto const paper = call(engine, "GET", "/v1/references/" + second["imported"][0]["paper_id"].get<std::string>());
    EXPECT_EQ(paper["paper"]["file_key"], "smith2020");
    // The first keeps its key, and says nothing of another.
    auto const first = call(engine, "GET", "/v1/references")["references"][1];
    EXPECT_EQ(first["citekey"], "smith2020");
    EXPECT_FALSE(first.contains("file_key"));

    // Shift_JIS files of one entry each, both keyed yamada2020: the second keeps its file's key with a letter.
    auto const yamada = [&](std::string const& author, std::string const& title) {
        return import("@article{yamada2020, author={" + author + "}, title={" + title + "}, year=2020}");
    };
    auto const taro = yamada("\x8E\x52\x93\x63, \x91\xBE\x98\x59",
        "\x90\x5B\x91\x77\x8A\x77\x8F\x4B\x82\xC9\x82\xE6\x82\xE9\x89\xE6\x91\x9C\x94\x46\x8E\xAF");
    auto const hanako = yamada("\x8E\x52\x93\x63, \x89\xD4\x8E\x71",
        "\x8E\xA9\x91\x52\x8C\xBE\x8C\xEA\x8F\x88\x97\x9D\x82\xCC\x8A\xEE\x91\x62");
    EXPECT_EQ(taro["imported"][0]["citekey"], "yamada2020");
    EXPECT_EQ(hanako["imported"][0]["citekey"], "yamada2020a");
    EXPECT_EQ(hanako["imported"][0]["file_key"], "yamada2020");
    // Japanese names keep their family name first.
    EXPECT_EQ(call(engine, "GET", "/v1/references/" + taro["imported"][0]["paper_id"].get<std::string>())["paper"]["authors"],
        json::array({ "山田太郎" }));

    // A work without authors is keyed by its title's first word, not "anon".
    auto const dynamo = call(engine, "POST", "/v1/references",
        json { { "title", "Dynamo: Amazon's Highly Available Key-Value Store" }, { "year", 2007 } });
    EXPECT_EQ(dynamo["paper"]["citekey"], "dynamo2007");
    auto const untitled = call(engine, "POST", "/v1/references", json { { "title", "" } });
    EXPECT_EQ(untitled["paper"]["citekey"], "anon");
}

TEST(ReferenceRoutes, a_key_repeated_in_one_file_is_one_entry_merged_into_the_first)
{
    TemporaryFolder const data("references-repeated-keys");
    RunningEngine engine(data.path);
    auto const import = [&](std::string const& content) {
        return call(engine, "POST", "/v1/references/import", json { { "content", content }, { "format", "bibtex" } });
    };
    import("@article{smith2020, title={Sparse Coding of Natural Images}, author={Smith, Ann}, year=2020}");
    // As a researcher's file repeats a work under its key: another number, other pages, a typo, a field more.
    auto const file = import(R"(@article{dempster1977maximum,
  title={Maximum likelihood from incomplete data via the EM algorithm},
  author={Dempster, Arthur P and Laird, Nan M and Rubin, Donald B},
  journal={Journal of the Royal Statistical Society: Series B}, volume={39}, number={1}, pages={1--22}, year={1977}}
@article{bergstra2012random, title={Random search for hyper-parameter optimization},
  author={Bergstra, James and Bengio, Yoshua}, journal={JMLR}, volume={13}, number={2}, pages={281--305}, year={2012}}
@article{dempster1977maximum,
  title={Maximum likelihood from incomplete data via the {EM} algorithm},
  author={Dempster, Arthur P and Laird, Nan M and Rubin, Donald B},
  journal={Journal of the Royal Statistical Society: Series B}, volume={39}, number={1}, pages={1--38}, year={1977},
  doi={10.1111/j.2517-6161.1977.tb01600.x}}
@article{bergstra2012random, title={Random search for hyper-paramter optimization},
  author={Bergstra, James and Bengio, Yoshua}, journal={JMLR}, volume={13}, number={Feb}, pages={281--305}, year={2012}}
@article{smith2020, title={Graph Methods for Proteins}, author={Smith, Bo}, year=2020})");
    EXPECT_EQ(file["added"], 3);
    EXPECT_EQ(file["merged"], 1); // The DOI is new to its paper.
    EXPECT_EQ(file["duplicates_in_file"], 1);
    auto const& entries = file["imported"];
    ASSERT_EQ(entries.size(), 5u);
    for (auto const index : { 2, 3 }) {
        EXPECT_EQ(entries[index]["paper_id"], entries[index - 2]["paper_id"]) << entries[index];
        EXPECT_EQ(entries[index]["citekey"], entries[index - 2]["citekey"]) << entries[index];
        EXPECT_EQ(entries[index]["repeated_key"], entries[index]["citekey"]) << entries[index];
        EXPECT_FALSE(entries[index].contains("file_key")) << entries[index];
    }
    // A key that a different, earlier paper holds is still told apart.
    EXPECT_EQ(entries[4]["file_key"], "smith2020");
    EXPECT_FALSE(entries[4].contains("repeated_key"));

    auto const dempster = call(engine, "GET", "/v1/references/" + entries[0]["paper_id"].get<std::string>())["paper"];
    EXPECT_EQ(dempster["citekey"], "dempster1977maximum");
    EXPECT_EQ(dempster["title"], "Maximum likelihood from incomplete data via the EM algorithm"); // The first's.
    EXPECT_EQ(dempster["doi"], "10.1111/j.2517-6161.1977.tb01600.x");
    EXPECT_EQ(dempster["citekey_aliases"], json::array());
    EXPECT_EQ(call(engine, "GET", "/v1/references")["references"].size(), 4u);
    // The same file again adds nothing.
    auto const again = import(R"(@article{dempster1977maximum, title={Maximum likelihood from incomplete data via the EM algorithm},
  author={Dempster, Arthur P}, volume={39}, number={1}, pages={1--22}, year={1977}}
@article{dempster1977maximum, title={Maximum likelihood}, author={Dempster, Arthur P}, year={1977}})");
    EXPECT_EQ(again["added"], 0);
}

TEST(ReferenceRoutes, a_month_the_file_gave_as_a_macro_is_exported_as_that_macro_and_biber_reads_it)
{
    TemporaryFolder const data("references-month-macros");
    RunningEngine engine(data.path);
    auto const imported = call(engine, "POST", "/v1/references/import",
        json { { "content", R"(@string{sept = {Sept.}}
@article{macro, title={A}, author={Roe, Rita}, journal={J}, year=2001, month=sep}
@article{upper, title={B}, author={Roe, Rita}, journal={J}, year=2002, month=FEB}
@article{number, title={C}, author={Roe, Rita}, journal={J}, year=2003, month=9}
@article{named, title={D}, author={Roe, Rita}, journal={J}, year=2004, month={September}}
@article{joined, title={E}, author={Roe, Rita}, journal={J}, year=2005, month=sep # "~1"}
@article{own, title={F}, author={Roe, Rita}, journal={J}, year=2006, month=sept})" },
            { "format", "bibtex" } });
    ASSERT_EQ(imported["added"], 6) << imported;
    auto const exported
        = call(engine, "POST", "/v1/references/export", json { { "format", "bibtex" } })["content"].get<std::string>();
    for (auto const* expected : { "month = sep\n", "month = feb\n", "month = {9}\n", "month = {September}\n",
             "month = {September~1}\n", "month = {Sept.}\n" })
        EXPECT_NE(exported.find(expected), std::string::npos) << expected << "\nin:\n" << exported;

    // Biber reads a macro as the month's number: it warns only of the months a file wrote as text.
    auto const folder = data.path / "biber";
    fs::create_directories(folder);
    std::ofstream(folder / "library.bib") << exported;
    std::ofstream(folder / "paper.tex") << "\\documentclass{article}\\usepackage[backend=biber]{biblatex}"
                                           "\\addbibresource{library.bib}\\begin{document}\\nocite{*}"
                                           "\\printbibliography\\end{document}\n";
    auto const command = "cd '" + folder.string()
        + "' && pdflatex -interaction=batchmode paper.tex > /dev/null 2>&1 && biber paper > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string log;
    std::ifstream in(folder / "paper.blg");
    for (std::string line; std::getline(in, line);)
        if (line.find("legacy month field") != std::string::npos)
            log += line + "\n";
    for (auto const* key : { "'macro'", "'upper'", "'number'" })
        EXPECT_EQ(log.find(key), std::string::npos) << key << "\n" << log;
    for (auto const* key : { "'named'", "'own'" })
        EXPECT_NE(log.find(key), std::string::npos) << key << "\n" << log;
}

TEST(ReferenceRoutes, merged_keys_are_exported_so_bibtex_finds_each_and_the_export_adds_nothing)
{
    TemporaryFolder const data("references-merged-export");
    RunningEngine engine(data.path);
    constexpr char entries[] = R"(@article{doe2001, title={Same Work}, author={Doe, Jane}, year=2001, journal={First}}
@article{doe-2001-same, title={Same work}, author={Jane Doe}, year=2001, pages={1--2}}
@misc{note1, note={untitled}, year=2003}
)";
    call(engine, "POST", "/v1/references/import", json { { "content", entries }, { "format", "bibtex" } });
    auto const exported
        = call(engine, "POST", "/v1/references/export", json { { "format", "bibtex" } })["content"].get<std::string>();

    // BibTeX itself, in plain style, citing every key the user ever used: none missing.
    auto const folder = data.path / "paper";
    fs::create_directories(folder);
    std::ofstream(folder / "library.bib") << exported;
    std::ofstream(folder / "paper.tex") << "\\documentclass{article}\\begin{document}\\nocite{doe2001,doe-2001-same,note1}"
                                           "\\bibliographystyle{plain}\\bibliography{library}\\end{document}\n";
    auto const command = "cd '" + folder.string()
        + "' && pdflatex -interaction=batchmode paper.tex > /dev/null 2>&1; bibtex paper > bibtex.out 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << read_all(folder / "bibtex.out");
    EXPECT_EQ(read_all(folder / "paper.blg").find("didn't find a database entry"), std::string::npos)
        << read_all(folder / "paper.blg") << exported;
    auto const bbl = read_all(folder / "paper.bbl");
    EXPECT_NE(bbl.find("\\bibitem{doe-2001-same}"), std::string::npos) << bbl;

    // Imported again, here or into another library, nothing new.
    auto const again
        = call(engine, "POST", "/v1/references/import", json { { "content", exported }, { "format", "bibtex" } });
    EXPECT_EQ(again["added"], 0);
    EXPECT_EQ(again["merged"], 0);
    TemporaryFolder const other_data("references-merged-export-b");
    RunningEngine other(other_data.path);
    auto const elsewhere
        = call(other, "POST", "/v1/references/import", json { { "content", exported }, { "format", "bibtex" } });
    EXPECT_EQ(elsewhere["added"], 2);
    EXPECT_EQ(call(other, "POST", "/v1/references/export", json { { "format", "bibtex" } })["content"], exported);
}

TEST(ReferenceRoutes, an_export_of_pdf_papers_imported_again_is_already_in_the_library)
{
    TemporaryFolder const data("references-pdf-export");
    TemporaryFolder const files("references-pdf-export-files");
    RunningEngine engine(data.path);
    for (auto const* name : { "first", "second" })
        call(engine, "POST", "/v1/references/import-pdf",
            json { { "file_path",
                make_pdf(files.path, name, "See doi:10.1000/" + std::string(name) + " here.", std::string("Paper ") + name)
                    .string() } });
    auto const exported = call(engine, "POST", "/v1/references/export", json { { "format", "bibtex" } })["content"];
    auto const again = call(engine, "POST", "/v1/references/import", json { { "content", exported }, { "format", "bibtex" } });
    EXPECT_EQ(again["merged"], 0) << exported;
    EXPECT_EQ(again["already_in_library"], 2);
}

TEST(ReferenceRoutes, a_utf8_file_with_a_stray_byte_is_read_and_the_byte_named)
{
    TemporaryFolder const data("references-stray-byte");
    RunningEngine engine(data.path);
    auto const reply = call(engine, "POST", "/v1/references/import",
        json { { "content_base64",
                   fenk::base64_encode("@article{a, title={Caf\xC3\xA9 society}, year=2001}\n"
                                       "@article{b, title={Wuthering Heights}, author={Bront\xEB, Emily}, year=1847}\n") },
            { "format", "auto" } });
    EXPECT_EQ(reply["added"], 2);
    EXPECT_EQ(reply["warnings"], json::array({ "line 2, column 53: the byte EB is not UTF-8; it was read as “ë”, as "
                                               "Windows-1252 writes it" }));
    auto const papers = call(engine, "GET", "/v1/references")["references"];
    EXPECT_EQ(papers[0]["authors"], json::array({ "Emily Brontë" }));
    EXPECT_EQ(papers[1]["title"], "Café society");
}

TEST(ReferenceRoutes, a_killed_import_is_removed_once_ready_and_what_the_user_touched_stays)
{
    TemporaryFolder const data("references-killed-import");
    // Its first entry is a work already in the library, which it merges into.
    std::string big = "@article{kept-copy, title={Kept}, year=2001, doi={10.1000/kept}}\n";
    for (int index = 0; index < 150000; ++index)
        big += "@article{k" + std::to_string(index) + ", title={Work number " + std::to_string(index)
            + "}, author={Same, Author}, year=2020}\n";
    std::string annotated, linked, manuscript;
    {
        RunningEngine engine(data.path);
        call(engine, "POST", "/v1/references/import",
            json { { "content", "@article{kept, title={Kept}, year=2001}" }, { "format", "bibtex" } });
        manuscript = call(engine, "POST", "/v1/manuscripts", json { { "title", "Draft" } })["manuscript_id"];
        bool finished = false;
        std::thread importing([&] {
            httplib::Client client("127.0.0.1", engine.port);
            client.set_read_timeout(60, 0);
            auto const reply = client.Post("/v1/references/import",
                { { "Authorization", std::string("Bearer ") + test_session_token },
                    { "Origin", "fenk-app://localhost" } },
                json { { "content", big }, { "format", "bibtex" } }.dump(), "application/json");
            finished = reply && reply->status == 200;
        });
        // Killed as soon as the import has committed some of its entries, and the user has worked on two of them: a
        // search for them is quick, where a list of all of them could take as long as the rest of the import.
        json found;
        for (auto const deadline = std::chrono::steady_clock::now() + 60s;
             found.size() < 2 && std::chrono::steady_clock::now() < deadline;) {
            found = call(engine, "POST", "/v1/references/search", json { { "query", "Work number" }, { "top_k", 2 } })
                        ["candidates"];
            if (found.size() < 2)
                std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(found.size(), 2u);
        annotated = found[0]["paper"]["paper_id"];
        linked = found[1]["paper"]["paper_id"];
        call(engine, "POST", "/v1/papers/" + annotated + "/user-annotations",
            json { { "page_no", 1 }, { "rects", json::array() }, { "quoted_text", "work" }, { "note_text", "Mine" },
                { "color", "#FDE047" } });
        EXPECT_EQ(engine
                      .renderer("POST", "/v1/manuscripts/" + manuscript + "/papers", json { { "paper_id", linked } })
                      ->status,
            204);
        engine.process.signal(SIGKILL);
        EXPECT_TRUE(engine.process.wait().has_value());
        importing.join();
        EXPECT_FALSE(finished) << "the import ended before it was killed";
    }
    RunningEngine restarted(data.path);
    // Ready first, however much there is to remove; the removal follows.
    std::vector<std::string> lines;
    while (auto line = restarted.process.read_line(60s)) {
        lines.push_back(*line);
        if (line->starts_with("[engine] removed the entries of"))
            break;
    }
    auto const ready = std::ranges::find(lines, "[engine] ready");
    ASSERT_NE(ready, lines.end());
    ASSERT_NE(std::find(ready, lines.end(), "[engine] removed the entries of 1 unfinished import(s)"), lines.end());

    std::set<std::string> left;
    auto const listed = call(restarted, "GET", "/v1/references");
    for (auto const& paper : listed["references"]) {
        if (paper["title"] == "Kept") { // What the import merged into it went with the import.
            EXPECT_FALSE(paper.contains("doi")) << paper;
            auto const keys = call(restarted, "GET", "/v1/citations/metadata/" + paper["paper_id"].get<std::string>());
            EXPECT_EQ(std::ranges::count(keys["citekey_candidates"], json("kept-copy")), 0) << keys;
        }
        left.insert(paper["paper_id"].get<std::string>() == annotated ? "annotated"
                : paper["paper_id"] == linked                          ? "linked"
                                                                       : paper["title"].get<std::string>());
    }
    EXPECT_EQ(left, (std::set<std::string> { "Kept", "annotated", "linked" }));
    EXPECT_EQ(call(restarted, "GET", "/v1/papers/" + annotated + "/user-annotations")["annotations"][0]["note_text"],
        "Mine");
    EXPECT_EQ(call(restarted, "GET", "/v1/references/" + linked)["paper"]["manuscript_count"], 1);
}

namespace {

// The papers committed so far, counted on a connection of the test's own beside the engine's.
std::int64_t papers_in(fs::path const& database)
{
    sqlite3* connection = nullptr;
    std::int64_t count = -1;
    if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(connection, 5000);
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(connection, "SELECT count(*) FROM papers", -1, &select, nullptr) == SQLITE_OK
            && sqlite3_step(select) == SQLITE_ROW)
            count = sqlite3_column_int64(select, 0);
        sqlite3_finalize(select);
    }
    sqlite3_close(connection);
    return count;
}

std::uintmax_t size_or_zero(fs::path const& file)
{
    std::error_code missing;
    auto const size = fs::file_size(file, missing);
    return missing ? 0 : size;
}

}

// Removing the papers of a large import killed midway deletes rows all over the file, batch after batch: the
// write-ahead log is emptied between the batches rather than growing with each.
TEST(ReferenceRoutes, the_rollback_of_a_large_killed_import_keeps_the_log_small)
{
    // Some 20,000 papers: their removal wrote over 150 MiB of log when the log was never emptied.
    constexpr int entries = 50000;
    constexpr int killed_at = 20000;
    constexpr std::uintmax_t log_bound = 64u << 20;
    TemporaryFolder const data("references-large-killed-import");
    auto const database = data.path / "engine.sqlite3";
    auto const log = fs::path(database.string() + "-wal");
    static constexpr char const* words[] = { "neural", "retrieval", "graph", "protein", "quantum", "language",
        "vision", "causal", "sparse", "robust", "federated", "diffusion" };
    std::string ris;
    for (int index = 0; index < entries; ++index)
        ris += "TY  - JOUR\nTI  - " + std::string(words[index % 12]) + " models of " + words[(index / 12) % 12]
            + " data, study " + std::to_string(index) + "\nAU  - Author" + std::to_string(index % 700)
            + ", Ann\nPY  - " + std::to_string(1990 + index % 35) + "\nJO  - Journal " + std::to_string(index % 40)
            + "\nDO  - 10.5555/rollback." + std::to_string(index) + "\nAB  - We study " + words[(index / 7) % 12]
            + " and " + words[(index / 3) % 12] + " over " + std::to_string(index % 97) + " settings.\nER  - \n\n";
    {
        RunningEngine engine(data.path);
        bool finished = false;
        std::thread importing([&] {
            httplib::Client client("127.0.0.1", engine.port);
            client.set_read_timeout(600, 0);
            auto const reply = client.Post("/v1/references/import",
                { { "Authorization", std::string("Bearer ") + test_session_token } },
                json { { "content", ris }, { "format", "ris" } }.dump(), "application/json");
            finished = reply && reply->status == 200;
        });
        for (auto const deadline = std::chrono::steady_clock::now() + 600s;
             papers_in(database) < killed_at && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(20ms);
        engine.process.signal(SIGKILL);
        EXPECT_TRUE(engine.process.wait().has_value());
        importing.join();
        ASSERT_FALSE(finished) << "the import ended before it was killed";
    }
    auto const left = papers_in(database);
    ASSERT_GE(left, killed_at);
    auto const left_log = size_or_zero(log);

    RunningEngine restarted(data.path);
    std::uintmax_t largest = 0;
    bool removed = false;
    for (auto const deadline = std::chrono::steady_clock::now() + 600s;
         !removed && !restarted.process.wait(0ms) && std::chrono::steady_clock::now() < deadline;) {
        largest = std::max(largest, size_or_zero(log));
        if (auto const line = restarted.process.read_line(10ms))
            removed = line->starts_with("[engine] removed the entries of 1 unfinished import(s)");
    }
    ASSERT_TRUE(removed);
    EXPECT_LE(largest, log_bound) << "removing " << left << " papers; the killed import left a log of " << left_log;
    EXPECT_EQ(papers_in(database), 0);
}

namespace {

// A PDF that asks for a password: its /Encrypt entry's user key matches no empty password.
fs::path write_password_protected_pdf(fs::path const& path)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto const object = [&](std::string const& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    object(
        "<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + std::string(64, 'a') + "> /U <" + std::string(64, 'b') + "> >>");
    auto const xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (auto const offset : offsets) {
        auto number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<" + std::string(32, 'c') + "> <" + std::string(32, 'c')
        + ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << pdf;
    return path;
}

}

TEST(ReferenceRoutes, says_what_a_pdf_lacks_and_reads_a_title_over_two_lines)
{
    TemporaryFolder const data("references-pdf-kinds");
    TemporaryFolder const files("references-pdf-kinds-files");
    RunningEngine engine(data.path);

    auto const locked = engine.renderer("POST", "/v1/references/import-pdf",
        json { { "file_path", write_password_protected_pdf(files.path / "locked.pdf").string() } });
    EXPECT_EQ(locked->status, 422);
    EXPECT_EQ(detail(locked), "This PDF is password-protected");

    auto const titled = make_pdf(files.path, "titled",
        "\\pagestyle{empty}\\begin{center}{\\LARGE A Title Long Enough\\\\[2pt] To Need Two "
        "Lines\\par}\\end{center}\n\n"
        "The body of the paper is set in the normal size and runs on for a while.");
    auto const paper = call(engine, "POST", "/v1/references/import-pdf", json { { "file_path", titled.string() } });
    EXPECT_EQ(paper["paper"]["title"], "A Title Long Enough To Need Two Lines");
    EXPECT_EQ(paper["paper"]["year"], nullptr); // The file's creation date is not when the work was published.

    // A page without any text, as a scan is: indexing ends, and says so.
    auto const scan = make_pdf(files.path, "scan", "\\pagestyle{empty}\\rule{5cm}{5cm}");
    auto const indexed = add_indexed_pdf(engine, scan, files.path / "library" / "pdfs");
    auto const job = call(engine, "POST", "/v1/index/paper",
        json { { "paper_id", indexed["paper"]["paper_id"] }, { "file_path", indexed["files"][0]["path"] },
            { "background", false } });
    EXPECT_EQ(job["detail"], "No text found in this PDF (scanned?)");
    EXPECT_EQ(job["text_status"], "none");
    EXPECT_EQ(call(engine, "GET", "/v1/references/" + indexed["paper"]["paper_id"].get<std::string>())["paper"]["text_status"],
        "none");

    // A password-protected PDF attached beside it fails alone: the paper says so, its readable file stays indexed.
    auto const paper_id = indexed["paper"]["paper_id"].get<std::string>();
    auto const locked_copy = write_password_protected_pdf(files.path / "library" / "pdfs" / paper_id / "locked.pdf");
    auto const failed = call(engine, "POST", "/v1/index/paper",
        json { { "paper_id", paper_id }, { "file_path", locked_copy.string() }, { "background", false } });
    EXPECT_EQ(failed["status"], "failed");
    auto const both = call(engine, "GET", "/v1/references/" + paper_id);
    EXPECT_EQ(both["paper"]["index_status"], "failed");
    ASSERT_EQ(both["files"].size(), 2u);
    EXPECT_EQ(both["files"][0]["path"], locked_copy.string());
    EXPECT_EQ(both["files"][0]["index_status"], "failed");
    EXPECT_EQ(both["files"][1]["index_status"], "indexed");
}

TEST(ReferenceRoutes, takes_a_pdfs_own_metadata_only_where_it_can_be_trusted)
{
    TemporaryFolder const data("references-pdf-metadata");
    TemporaryFolder const files("references-pdf-metadata-files");
    RunningEngine engine(data.path);
    std::string const body = "The body of the paper is set in a smaller type and runs on for a while.";
    auto const xmp = [](std::string const& inner) {
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description>" + inner
            + "</rdf:Description></rdf:RDF></x:xmpmeta>";
    };
    struct Case {
        std::string name;
        HandMadePdf pdf;
        json title, authors, year;
    };
    Case const cases[] = {
        { "word", { "/Title (Proceedings Template - WORD) /Author (End User Computing Services)", "",
                      { { 20, "Nesting Birds of the Arctic Coast" }, { 10, body } } },
            "Nesting Birds of the Arctic Coast", json::array(), nullptr },
        { "account", { "/Title (System Model) /Author (Administrator)", "",
                         { { 18, "Queueing Models for Shared Caches" }, { 10, body }, { 12, "System Model" }, { 10, body } } },
            "Queueing Models for Shared Caches", json::array(), nullptr },
        { "scan", { "/Title (Tidal Flows of the Severn) /Author (Jane Roe) /CreationDate (D:20050603120000Z)", "",
                      { { 16, "Tidal Flows of the Severn" }, { 10, "Received 12 May 1978. " + body } } },
            "Tidal Flows of the Severn", json::array({ "Jane Roe" }), nullptr },
        { "xmp", { "", xmp("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Über Flüsse</rdf:li></rdf:Alt></dc:title>"
                           "<dc:creator><rdf:Seq><rdf:li>Lars Thørväld</rdf:li></rdf:Seq></dc:creator>"
                           "<prism:publicationDate>1999-04-01</prism:publicationDate>"),
                     { { 18, "\\334ber Fl\\374sse" }, { 10, body } } },
            "Über Flüsse", json::array({ "Lars Thørväld" }), 1999 },
        { "thesis", { "", "",
                        { { 24, "DOCTORAL THESIS" }, { 20, "Models of Braided Rivers" },
                            { 12, "A dissertation submitted for the degree of Doctor of Philosophy" }, { 10, body } } },
            "Models of Braided Rivers", json::array(), nullptr },
        { "trusted", { "/Title (Sparse Coding in Owls) /Author (Ann Smith; Bo  Lee)", "",
                         { { 18, "Sparse Coding in Owls" }, { 10, body } } },
            "Sparse Coding in Owls", json::array({ "Ann Smith", "Bo Lee" }), nullptr },
        { "gazette", { "", "", { { 12, "\\001\\002\\003\\004\\005\\006\\007\\010\\011\\013\\014\\016\\017\\020" } }, true },
            "gazette", json::array(), nullptr },
    };
    for (auto const& c : cases) {
        auto const pdf = write_pdf(files.path / (c.name + ".pdf"), c.pdf);
        auto const paper = call(engine, "POST", "/v1/references/import-pdf", json { { "file_path", pdf.string() } })["paper"];
        EXPECT_EQ(paper["title"], c.title) << c.name;
        EXPECT_EQ(paper["authors"], c.authors) << c.name;
        EXPECT_EQ(paper["year"], c.year) << c.name;
    }

    // Text that is only control codes is not searchable text, and indexing says so.
    auto const gazette = add_indexed_pdf(engine, files.path / "gazette.pdf", files.path / "library" / "pdfs");
    auto const id = gazette["paper"]["paper_id"].get<std::string>();
    auto const job = call(engine, "POST", "/v1/index/paper",
        json { { "paper_id", id }, { "file_path", gazette["files"][0]["path"] }, { "background", false } });
    EXPECT_EQ(job["detail"], fenk::engine::unreadable_text);
    EXPECT_EQ(job["text_status"], "unreadable");
    EXPECT_EQ(call(engine, "GET", "/v1/references/" + id)["paper"]["text_status"], "unreadable");
}

TEST(ReferenceRoutes, garbled_pdf_text_is_unreadable_and_gives_no_title)
{
    // Built with pdfTeX, their fonts without a map from glyphs to characters: Russian text in Windows-1251 codes
    // extracts as "Êðàòêîå", Japanese glyph ids as control codes and letters of five scripts, and Japanese codes
    // read through Windows-1252 as its signs ("™— › ™œ ›Ÿ˜").
    TemporaryFolder const data("references-garbled");
    RunningEngine engine(data.path);
    auto const fixtures = fs::path(FENK_SOURCE_DIR) / "engine" / "tests" / "fixtures";
    for (auto const* name : { "garbled-cyrillic", "garbled-cid", "garbled-symbols" }) {
        auto const pdf = data.path / "in" / (std::string(name) + ".pdf");
        fs::create_directories(pdf.parent_path());
        fs::copy_file(fixtures / (std::string(name) + ".pdf"), pdf);
        auto const paper = add_indexed_pdf(engine, pdf, data.path / "library" / "pdfs")["paper"];
        EXPECT_EQ(paper["text_status"], "unreadable") << name;
        EXPECT_EQ(paper["title"], name); // Not the garbage, nor a control code.
        auto const exported = call(engine, "POST", "/v1/references/export",
            json { { "format", "bibtex" }, { "paper_ids", json::array({ paper["paper_id"] }) } })["content"];
        EXPECT_EQ(exported.get<std::string>().find('\x01'), std::string::npos);
    }
    // Readable text in many languages stays readable.
    using fenk::engine::PageText;
    for (auto const* text : { "Ein Überblick über die Flüsse Europas, à la française: déjà vu, où est-il?",
             "Краткое введение в LaTeX для начинающих, версия 2.0", "日本語の文書はWindows版で作成された。",
             "The α-helix and β-sheet of the protein", "한국어 자료 검색 시스템의 설계, 韓國語는",
             "We ﬁnd the ﬂow of the ﬁeld", "“Quoted” — a dash… and œuvre, Œdipus, 5 € or 3 ‰ ™" })
        EXPECT_EQ(fenk::engine::text_quality({ PageText { 1, text, {} } }), fenk::engine::PdfTextQuality::Readable)
            << text;
    EXPECT_EQ(fenk::engine::without_controls("Title\x01 of\x02\x03the gazette"), "Title of the gazette");
}

TEST(ReferenceRoutes, titles_and_authors_as_a_researcher_reads_them_on_page_one)
{
    TemporaryFolder const data("references-page-one");
    RunningEngine engine(data.path);
    auto const folder = data.path / "in";
    auto const document = [](std::string const& preamble, std::string const& body) {
        return "\\documentclass{article}\n" + preamble + "\n\\begin{document}\n\\thispagestyle{empty}\n" + body
            + "\nThis paper studies the matter at some length, in the words of its authors, with results that "
              "hold in general.\n\\end{document}\n";
    };
    std::string const scanned = "\\pdfinfo{/Producer (Acrobat Distiller 4.05 for Windows) /Creator (PScript5.dll)}";
    struct Case {
        std::string name, source, program, title;
        json authors;
    };
    Case const cases[] = {
        // A drop cap set larger than the title.
        { "shannon", document(scanned, R"(\begin{center}{\Large A Mathematical Theory of Communication}\\[1ex]
By C. E. SHANNON\end{center}
\noindent{\fontsize{48}{48}\selectfont T}HE recent development of various methods of modulation.)"),
            "pdflatex", "A Mathematical Theory of Communication", json::array({ "C. E. SHANNON" }) },
        // The document information a TeX class filled in, over page 1's heading "摘 要".
        { "uestc", document(R"(\usepackage{fontspec}\setmainfont{WenQuanYi Micro Hei}
\usepackage[pdftitle={基于深度学习的遥感图像分类方法研究},pdfauthor={张伟}]{hyperref})",
                       R"(\begin{center}{\huge 摘\quad 要}\end{center}
遥感图像分类是遥感领域的重要研究内容。)"),
            "xelatex", "基于深度学习的遥感图像分类方法研究", json::array({ "张伟" }) },
        // A genre line in the largest type, then the title.
        { "bjfu", document(R"(\usepackage{fontspec}\setmainfont{WenQuanYi Micro Hei})",
                      R"(\begin{center}{\huge 本科毕业论文(设计)}\\[2ex]{\LARGE 城市森林的碳汇估算}\end{center})"),
            "xelatex", "城市森林的碳汇估算", json::array() },
        // A series line, then a title broken after a hyphen, and the authors under it.
        { "unix", document(scanned, R"(\begin{center}{\huge ATLAS NOTE}\\[2ex]
{\LARGE The UNIX Time-}\\{\LARGE Sharing System}\\[2ex]
{\large Dennis M. Ritchie and Ken Thompson}\end{center})"),
            "pdflatex", "The UNIX Time-Sharing System", json::array({ "Dennis M. Ritchie", "Ken Thompson" }) },
        // A title ending in a colon goes on with its subtitle.
        { "sift", document(scanned, R"(\begin{center}{\LARGE SIFT:}\\{\Large Scale-Invariant Keypoints from Images}\\[2ex]
{\large David G. Lowe}\end{center})"),
            "pdflatex", "SIFT: Scale-Invariant Keypoints from Images", json::array({ "David G. Lowe" }) },
        // A word processor's file: the account "Jim" as Author, the institution first, all in one size.
        { "word", document(R"(\pdfinfo{/Producer (Microsoft Word 2016) /Creator (Microsoft Word 2016) /Author (Jim)
/Title (Microsoft Word - thesis_final.docx)})",
                      R"(\begin{center}UNIVERSITY OF CALIFORNIA,\\Los Angeles\\[3ex]
Coastal Fog Dynamics over the Santa Barbara Channel\\[3ex]
A dissertation submitted in partial satisfaction of the requirements\end{center})"),
            "pdflatex", "Coastal Fog Dynamics over the Santa Barbara Channel", json::array() },
        // A thesis cover set in one size: the school's code, number and classification first, then the genre, the
        // title, and the author on a labelled line.
        { "cover", document(R"(\usepackage{fontspec}\setmainfont{WenQuanYi Micro Hei})",
                       R"(\noindent 学校代码：10022\\学\quad 号：2019211046\\分类号：TP391\\密\quad 级：公开
\begin{center}硕士学位论文\\[3ex]基于知识图谱的电影推荐系统\\[3ex]作者姓名：刘长鑫\\指导教师：王建国\quad 教授\end{center})"),
            "xelatex", "基于知识图谱的电影推荐系统", json::array({ "刘长鑫" }) },
        // A rules document whose title names the theses it rules, with its status in parentheses under it.
        { "rules", document(R"(\usepackage{fontspec}\setmainfont{WenQuanYi Micro Hei})",
                       R"(\begin{center}{\LARGE 东南大学研究生学位论文的格式规定}\\[1ex]{\LARGE （试行）}\end{center}
为了规范研究生学位论文的格式，特制定本规定。)"),
            "xelatex", "东南大学研究生学位论文的格式规定", json::array() },
        // A scan: the journal's running head, a title whose first word the scanner read larger than the rest of its
        // line, and eight authors over three lines with their membership grades.
        { "sift", document(scanned, R"(\noindent{\small PROCEEDINGS OF THE IEEE, VOL. 66, NO. 10, OCTOBER 1978}
\begin{center}{\huge SIFT:} {\LARGE Design and Analysis of a Fault-Tolerant}\\{\LARGE Computer for Aircraft Control}\\[2ex]
JOHN H. WENSLEY, SENIOR MEMBER, IEEE, LESLIE LAMPORT, JACK GOLDBERG, MEMBER, IEEE,\\
MILTON W. GREEN, KARL N. LEVITT, P. M. MELLIAR-SMITH,\\ROBERT E. SHOSTAK, AND CHARLES B. WEINSTOCK\end{center})"),
            "pdflatex", "SIFT: Design and Analysis of a Fault-Tolerant Computer for Aircraft Control",
            json::array({ "JOHN H. WENSLEY", "LESLIE LAMPORT", "JACK GOLDBERG", "MILTON W. GREEN", "KARL N. LEVITT",
                "P. M. MELLIAR-SMITH", "ROBERT E. SHOSTAK", "CHARLES B. WEINSTOCK" }) },
        // A one-word title whose subtitle follows in the next size down, then its author.
        { "epitaxis", document(scanned, R"(\begin{center}{\Huge EPITAXIS}\\[1ex]{\LARGE Growing Crystals Layer upon Layer}\\[4ex]
{\large by James Benvenuto}\end{center})"),
            "pdflatex", "EPITAXIS: Growing Crystals Layer upon Layer", json::array({ "James Benvenuto" }) },
        // Nine authors in three columns, their institutions after them.
        { "nine", document(scanned, R"(\begin{center}{\LARGE Cooperative Mapping with Many Small Robots}\\[2ex]
\begin{tabular}{c@{\hspace{4em}}c@{\hspace{4em}}c}Ann Smith&Bo Lee&Cy Wu\\Di Ng&Ed Roe&Fay Poe\\Gus Tam&Hal Yu&Ivy Zhu
\end{tabular}\\[1ex]Institute of Field Robotics\end{center})"),
            "pdflatex", "Cooperative Mapping with Many Small Robots",
            json::array({ "Ann Smith", "Bo Lee", "Cy Wu", "Di Ng", "Ed Roe", "Fay Poe", "Gus Tam", "Hal Yu", "Ivy Zhu" }) },
        // A word processor's Author names the first author alone; page 1 names three.
        { "three", document(R"(\pdfinfo{/Producer (Microsoft Word 2016) /Author (Ann Smith)
/Title (Tidal Mixing in Shallow Seas)})",
                       R"(\begin{center}{\LARGE Tidal Mixing in Shallow Seas}\\[2ex]{\large Ann Smith, Bo Lee and Cy Wu}\end{center})"),
            "pdflatex", "Tidal Mixing in Shallow Seas", json::array({ "Ann Smith", "Bo Lee", "Cy Wu" }) },
        // A scan with a speck read as a period inside its title, and twelve authors over three lines.
        { "speck", document(scanned, R"(\begin{center}{\LARGE Fault Tolerance in Distributed}\\{\LARGE . Real-Time Systems}\\[2ex]
Ann Smith, Bo Lee, Cy Wu, Di Ng,\\Ed Roe, Fay Poe, Gus Tam, Hal Yu,\\Ivy Zhu, Jo Kim, Kai Ito and Lu Han\end{center})"),
            "pdflatex", "Fault Tolerance in Distributed Real-Time Systems",
            json::array({ "Ann Smith", "Bo Lee", "Cy Wu", "Di Ng", "Ed Roe", "Fay Poe", "Gus Tam", "Hal Yu", "Ivy Zhu",
                "Jo Kim", "Kai Ito", "Lu Han" }) },
        // Two authors side by side, each over an institution: two names, not one.
        { "preemptive", document(scanned, R"(\begin{center}{\LARGE Preemptive Information Extraction using Unrestricted}\\
{\LARGE Relation Discovery}\\[2ex]\begin{tabular}{c@{\hspace{5em}}c}Yusuke Shinyama&Satoshi Sekine\\
New York University&New York University\end{tabular}\end{center})"),
            "pdflatex", "Preemptive Information Extraction using Unrestricted Relation Discovery",
            json::array({ "Yusuke Shinyama", "Satoshi Sekine" }) },
    };
    for (auto const& c : cases) {
        auto const pdf = latex_pdf(folder, c.name, c.source, c.program);
        auto const paper = call(engine, "POST", "/v1/references/import-pdf", json { { "file_path", pdf.string() } })["paper"];
        EXPECT_EQ(paper["title"], c.title) << c.name;
        EXPECT_EQ(paper["authors"], c.authors) << c.name;
    }
}

TEST(ReferenceRoutes, page_ones_title_authors_and_printed_year_as_tex_and_a_word_processor_set_them)
{
    TemporaryFolder const data("references-page-one-years");
    RunningEngine engine(data.path);
    auto const folder = data.path / "in";
    auto const word = fs::path(FENK_SOURCE_DIR) / "engine" / "tests" / "fixtures" / "word"; // Made by make.py there.
    auto const tex = [&](std::string const& name, std::string const& preamble, std::string const& body,
                         std::string const& program = "pdflatex") {
        return latex_pdf(folder, name,
            "\\documentclass{article}\n" + preamble + "\n\\begin{document}\n\\thispagestyle{empty}\n" + body
                + "\nThis paper studies the matter at some length, in the words of its authors, with results that hold "
                  "in general.\n\\end{document}\n",
            program);
    };
    std::string const latin = "\\usepackage[T1]{fontenc}\\usepackage[utf8]{inputenc}";
    json atlas_authors = json::array();
    std::string atlas_byline;
    for (auto const* name : { "G. Aad", "B. Abbott", "J. Abdallah", "S. Abdel Khalek", "O. Abdinov", "R. Aben",
             "B. Abi", "M. Abolins", "O. S. AbouZeid", "H. Abramowicz", "H. Abreu", "R. Abreu", "Y. Abulaiti",
             "B. S. Acharya", "L. Adamczyk", "D. L. Adams", "J. Adelman", "S. Adomeit", "T. Adye", "T. Agatonovic-Jovin",
             "J. A. Aguilar-Saavedra", "M. Agustoni", "S. P. Ahlen", "F. Ahmadov" }) {
        auto const letter = std::string(1, static_cast<char>('a' + atlas_authors.size() % 5));
        atlas_byline += (atlas_byline.empty() ? "" : ", ") + std::string(name) + "$^{" + letter
            + (atlas_authors.size() % 3 == 0 ? ",b" : "") + "}$";
        atlas_authors.push_back(name);
    }
    struct Case {
        std::string name;
        fs::path pdf;
        std::string title;
        json authors;
        json year;
    };
    Case const cases[] = {
        // A dissertation set in one size: the title bold over two lines, "by" on a line of its own.
        { "epitaxis", word / "epitaxis.pdf", "EPITAXIS: Growing Crystals Layer upon Layer",
            json::array({ "James Benvenuto" }), 2010 },
        // Names side by side with footnote marks as superscripts; the account's name as the Author.
        { "akamai", word / "akamai.pdf",
            "The Akamai Network: A Platform for High-Performance Internet Applications",
            json::array({ "Erik Nygren", "Ramesh K. Sitaraman", "Jennifer Sun" }), 2010 },
        // Nine names over three lines, the last after "and", then the company.
        { "dynamo", word / "dynamo.pdf", "Dynamo: Amazon’s Highly Available Key-value Store",
            json::array({ "Giuseppe DeCandia", "Deniz Hastorun", "Madan Jampani", "Gunavardhan Kakulapati",
                "Avinash Lakshman", "Alex Pilchin", "Swaminathan Sivasubramanian", "Peter Vosshall",
                "Werner Vogels" }),
            2007 },
        // A journal's running head over the title, and the authors in italics joined by "and".
        { "unix-word", word / "unix.pdf", "The UNIX Time-Sharing System",
            json::array({ "Dennis M. Ritchie", "Ken Thompson" }), 1978 },
        { "unix-tex",
            tex("unix", "",
                R"(\noindent{\footnotesize THE BELL SYSTEM TECHNICAL JOURNAL, Vol. 57, No. 6, July-August 1978}
\begin{center}{\bfseries The UNIX Time-Sharing System}\\[1ex]\textit{Dennis M. Ritchie and Ken Thompson}\\
{\small Bell Laboratories, Murray Hill, New Jersey 07974}\end{center})"),
            "The UNIX Time-Sharing System", json::array({ "Dennis M. Ritchie", "Ken Thompson" }), 1978 },
        // 24 authors with their affiliations' letters, under a note's number and date.
        { "atlas",
            tex("atlas", "",
                R"(\noindent{\large ATLAS NOTE}\hfill ATLAS-CONF-2014-018\\\mbox{}\hfill May 26, 2014
\begin{center}{\LARGE Search for new phenomena in events with three charged leptons with the ATLAS detector}\\[2ex]
{\small )" + atlas_byline + R"(}\\[1ex]{\footnotesize $^{a}$CPPM, Aix-Marseille Universit\'e\quad $^{b}$University of Oklahoma}
\end{center})"),
            "Search for new phenomena in events with three charged leptons with the ATLAS detector", atlas_authors,
            2014 },
        // A title's first words set smaller than the rest.
        { "geotopo",
            tex("geotopo", latin,
                R"(\begin{center}{\LARGE Einführung in die}\\[1ex]{\Huge Geometrie und Topologie}\\[3ex]
{\large Werner Ballmann}\\[2ex]Bonn, April 2014\end{center})"),
            "Einführung in die Geometrie und Topologie", json::array({ "Werner Ballmann" }), 2014 },
        // A thesis cover: the genre, the title, its English translation, and the author in letters under that.
        { "beijing",
            tex("beijing", R"(\usepackage{fontspec}\setmainfont{WenQuanYi Micro Hei})",
                R"(\begin{center}{\Large 北京大学博士研究生学位论文}\\[3ex]{\huge 基于知识图谱的电影推荐系统}\\[2ex]
{\Large Research on Movie Recommendation Based on Knowledge Graphs}\\[2ex]{\large Liu Changxin}\\[4ex]2014年5月\end{center})",
                "xelatex"),
            "基于知识图谱的电影推荐系统", json::array({ "Liu Changxin" }), 2014 },
        // The journal's line a reprint prints over its title.
        { "shannon",
            tex("shannon", "",
                R"(\noindent{\footnotesize Reprinted with corrections from \emph{The Bell System Technical Journal},
Vol. 27, pp. 379--423, 623--656, July, October, 1948.}
\begin{center}{\Large A Mathematical Theory of Communication}\\[1ex]By C. E. SHANNON\end{center})"),
            "A Mathematical Theory of Communication", json::array({ "C. E. SHANNON" }), 1948 },
    };
    for (auto const& c : cases) {
        auto const paper
            = call(engine, "POST", "/v1/references/import-pdf", json { { "file_path", c.pdf.string() } })["paper"];
        EXPECT_EQ(paper["title"], c.title) << c.name;
        EXPECT_EQ(paper["authors"], c.authors) << c.name;
        EXPECT_EQ(paper["year"], c.year) << c.name;
    }
}

TEST(PdfMetadata, reads_authors_and_year_from_the_xmp_packet)
{
    constexpr char packet[] = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF><rdf:Description
  prism:coverDate="2003-01-01" xmlns:prism="http://prismstandard.org/namespaces/basic/2.0/">
  <dc:creator><rdf:Seq><rdf:li>Ada Lovelace</rdf:li><rdf:li>Charles Babbage &amp; Co</rdf:li></rdf:Seq></dc:creator>
  <prism:publicationDate>2002-05-01</prism:publicationDate></rdf:Description></rdf:RDF></x:xmpmeta>)";
    EXPECT_EQ(
        fenk::engine::xmp_creators(packet), (std::vector<std::string> { "Ada Lovelace", "Charles Babbage & Co" }));
    EXPECT_EQ(fenk::engine::xmp_year(packet), 2002);
    EXPECT_EQ(fenk::engine::xmp_year(R"(<d prism:coverDate="2003-01-01"/>)"), 2003);
    EXPECT_EQ(fenk::engine::xmp_year("<dc:date><rdf:Seq><rdf:li>no date</rdf:li></rdf:Seq></dc:date>"), std::nullopt);
    EXPECT_EQ(fenk::engine::split_author_info("Jane Doe and John Roe; A. N. Other"),
        (std::vector<std::string> { "Jane Doe", "John Roe", "A. N. Other" }));
}

TEST(PdfMetadata, reads_the_year_a_page_prints_as_its_date_and_not_one_in_its_text)
{
    struct Case {
        std::vector<std::string> lines;
        std::optional<int> year;
    };
    Case const cases[] = {
        { { "Received 12 March 2013; accepted 5 May 2014" }, 2014 },
        { { "© 2019 Elsevier Ltd. All rights reserved." }, 2019 },
        { { "Proceedings of the 2005 Conference on Empirical Methods" }, 2005 },
        { { "Reprinted from The Bell System Technical Journal, Vol. 27, pp. 379–423, July, October,", "1948." }, 1948 },
        { { "SIGMOD’08, Vancouver, BC, Canada, 2008" }, 2008 },
        { { "学位授予日期：2014年5月" }, 2014 },
        { { "In 2003 we deployed the system across many networks in May and measured what it did for months" },
            std::nullopt },
        { { "This work was supported by grant 2013 of the National Science Foundation" }, std::nullopt },
        { { "ISBN 978-1-59593-591-5", "ATLAS-CONF-2014-018" }, std::nullopt },
        { { "Copyright 3014 Nobody" }, std::nullopt },
    };
    for (auto const& c : cases) {
        std::vector<fenk::engine::TextBox> lines;
        for (auto const& line : c.lines)
            lines.push_back({ line, 0, 0, 0, 0 });
        EXPECT_EQ(fenk::engine::printed_year(lines), c.year) << c.lines.front();
    }
}

TEST(PdfMetadata, tells_what_a_program_filled_in_from_what_an_author_wrote)
{
    using namespace fenk::engine;
    for (auto const* title : { "Proceedings Template - WORD", "Microsoft Word - draft3.docx", "paper.dvi", "untitled",
             "README.txt - WinVi", "Slide 1" })
        EXPECT_TRUE(template_title(title)) << title;
    for (auto const* title : { "Sparse Coding in Owls", "System Model", "A Template for Thought?" })
        EXPECT_EQ(template_title(title), std::string_view(title).starts_with("A Template")) << title;
    for (auto const* author : { "Administrator", "End User Computing Services", "jsmith", "ms1234", "Windows User" })
        EXPECT_TRUE(account_author(author)) << author;
    for (auto const* author : { "Jane Doe", "Bjoern", "Han The Thanh", "World Health Organization" })
        EXPECT_FALSE(account_author(author)) << author;
    for (auto const* line : { "DOCTORAL THESIS", "PhD Thesis", "A dissertation submitted for the degree of Doctor",
             "Master's thesis", "References" })
        EXPECT_TRUE(genre_line(line)) << line;
    for (auto const* line : { "Thesis Writing for Beginners and Everyone Else", "Models of Braided Rivers" })
        EXPECT_FALSE(genre_line(line)) << line;
}
