/*
 * Tests the library commands against a fake host whose data folder sits in a temporary folder, and
 * a scripted engine that records every request it receives. The Library fixture builds both, and
 * its stored helper runs the real store command, so later tests begin from a PDF already copied
 * in. Dialog answers are queued on the fake host before each call. Environment variables set for a
 * scope replace the dialogs, but only while the host is in automation mode. Each test checks the
 * returned value or error text, and also what was left on disk and what was sent to the engine.
 */
#include "base/base64.h"
#include "base/hex.h"
#include "host/fake/fake_host.h"
#include "lib/test_support/scoped_environment.h"
#include "lib/test_support/test_folder.h"
#include "library/library_commands.h"
#include "library/pdf_store.h"
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

using namespace fenk;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One recorded engine request: the route, the JSON body and the timeout the command passed, so a
// test can check both what was asked and how long the command allowed for it.
struct Sent {
    std::string path;
    json body;
    std::chrono::milliseconds timeout;
};

// Records each engine call and answers the next scripted reply, or success once the script is used up.
struct ScriptedEngine {
    // Every call is recorded in order, including calls whose scripted reply was an error.
    std::vector<Sent> sent;
    // Replies are consumed from the front, one per call; an Error entry makes that call fail with
    // its text.
    std::vector<Result<json>> replies;

    // The callable captures this engine by pointer, so it must not outlive the fixture. Every
    // callable made from the same engine shares the one log and the one script.
    EngineCall call()
    {
        return [this](std::string_view path, json const& body, std::chrono::milliseconds timeout) -> Result<json> {
            sent.push_back({ std::string(path), body, timeout });
            if (replies.empty())
                return json { { "ok", true } };
            // The reply is copied out before the erase, which would otherwise destroy the element
            // it refers to.
            auto reply = replies.front();
            replies.erase(replies.begin());
            return reply;
        };
    }
};

struct Library {
    TestFolder folder;
    // Only the data folder is set, so the store lands under the test folder and every other path
    // stays empty.
    FakeHost host { AppPaths {
        .data_dir = folder.path() / "data", .log_dir = {}, .resources_dir = {}, .home_dir = {}, .documents_dir = {} } };
    // The folder where the tests expect the store to be. It is not created here, which lets a test
    // check that a failed call never made it.
    fs::path store = folder.path() / "data" / "library" / "pdfs";
    ScriptedEngine engine;

    // Writes the bytes as a source file under sources/ and stores that file for the paper. It
    // answers the stored path, or an empty string after recording a test failure. Each use sends
    // one authorization request to the engine, which tests that count engine calls must allow for.
    std::string stored(std::string const& paper_id, std::string const& name, std::string const& bytes)
    {
        auto const source = folder.make_file("sources/" + name, bytes);
        auto result = library_store_pdf(host, engine.call(), paper_id, source.string());
        EXPECT_TRUE(result) << result.error().text;
        return result ? result->path : std::string();
    }

    // Where the engine keeps the translations of a PDF holding `bytes`, relative to the test folder.
    std::string engine_translations_of(std::string const& bytes) const
    {
        // The folder name is the hex SHA-256 of the whole content, so two different byte strings
        // get two different folders, as the other-paper case below needs.
        std::array<unsigned char, SHA256_DIGEST_LENGTH> digest;
        SHA256(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), digest.data());
        return "data/engine/translations/" + hex_encode(digest);
    }
};

}

// The cases fix which error wins: a blank paper id beats a blank path, and an id that cleans to
// nothing fails once both blank checks have passed.
TEST(LibraryStorePdf, checks_paper_id_first_then_source_path)
{
    Library library;
    struct Case {
        std::string paper_id, source_path, expected;
    };
    // The second case expects the blank-path error, so the escaped characters after the tab count
    // as blank, just as the space and the tab do.
    Case const cases[] = {
        { "   ", "/tmp/a.pdf", "paperId must be a non-empty string" },
        { "p1", " \t\xC2\xA0", "sourcePath must be a non-empty string" },
        { "", "", "paperId must be a non-empty string" },
        { "...", "/tmp/a.pdf", "cannot derive a safe path segment from \"...\"" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(
            library_store_pdf(library.host, library.engine.call(), c.paper_id, c.source_path).error().text, c.expected);
    // Validation happens before authorization, so a refused call sends nothing to the engine and
    // creates no store folder.
    EXPECT_TRUE(library.engine.sent.empty());
    EXPECT_FALSE(fs::exists(library.store));
}

TEST(LibraryStorePdf, stores_one_copy_per_name_and_authorizes_the_store_each_time)
{
    Library library;
    // The paper id keeps its space in the folder name.
    auto const first = library.stored("paper 1", "paper.pdf", "%PDF-1");
    EXPECT_EQ(first, (library.store / "paper 1" / "paper.pdf").string());
    // Storing a second file of the same name for the same paper replaces the first copy and
    // answers the same path; the read that follows confirms the new bytes replaced the old ones.
    EXPECT_EQ(library.stored("paper 1", "paper.pdf", "%PDF-2"), first);
    EXPECT_EQ(read_text(first), "%PDF-2");
    // Each store call authorizes the store again, so two stores make two requests even though the
    // store root did not change.
    ASSERT_EQ(library.engine.sent.size(), 2u);
    EXPECT_EQ(library.engine.sent[0].path, "/v1/fs/authorize-store");
    EXPECT_EQ(library.engine.sent[0].body, (json { { "root", library.store.string() } }));
    // StoredPdf serialises to an object with a single path field.
    EXPECT_EQ(json(StoredPdf { first }), (json { { "path", first } }));
}

TEST(LibraryStorePdf, succeeds_without_an_engine)
{
    Library library;
    auto const source = library.folder.make_file("sources/paper.pdf", "%PDF-");
    // The warning is written to standard output, which is captured so its text can be checked.
    testing::internal::CaptureStdout();
    // An engine callable built from a null supervisor pointer fails with "engine is not running".
    // The store still succeeds, and the failure shows up only as a logged warning.
    auto stored = library_store_pdf(library.host, engine_call(std::shared_ptr<Supervisor>()), "p", source.string());
    auto const logged = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stored) << stored.error().text;
    EXPECT_TRUE(fs::exists(stored->path));
    EXPECT_NE(logged.find("[WARN] [library] could not authorize the PDF store with the engine: engine is not running"),
        std::string::npos);
}

TEST(LibraryAttachPdf, asks_for_a_file_only_with_a_paper_id_and_stores_nothing_when_cancelled)
{
    Library library;
    // A blank id is refused before any dialog opens.
    EXPECT_EQ(library_attach_pdf(library.host, library.engine.call(), "  ").error().text,
        "paperId must be a non-empty string");
    EXPECT_EQ(library.host.fake_dialogs.calls, 0);

    // An empty list queued as the dialog's answer acts as a cancel: the command succeeds with no
    // value, creates no store and makes no engine call.
    library.host.fake_dialogs.files.push_back({});
    auto cancelled = library_attach_pdf(library.host, library.engine.call(), "p");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled.value(), std::nullopt);
    EXPECT_FALSE(fs::exists(library.store));
    EXPECT_TRUE(library.engine.sent.empty());

    auto const source = library.folder.make_file("picked/Paper One.pdf", "%PDF-");
    library.host.fake_dialogs.files.push_back({ source });
    auto attached = library_attach_pdf(library.host, library.engine.call(), "p");
    ASSERT_TRUE(attached && attached.value());
    auto const& asked = library.host.fake_dialogs.asked;
    // The cancelled dialog was recorded too, so the real pick is the second entry.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].kind, FileDialogKind::OneFile);
    EXPECT_EQ(asked[1].options.title, "Attach PDF");
    ASSERT_EQ(asked[1].options.filters.size(), 1u);
    EXPECT_EQ(asked[1].options.filters[0].name, "PDF");
    EXPECT_EQ(asked[1].options.filters[0].extensions, std::vector<std::string> { "pdf" });
    EXPECT_EQ(asked[1].options.filters[0].mime_types, std::vector<std::string> { "application/pdf" });
    // The copy keeps the picked file's name, spaces included, inside the paper's folder.
    EXPECT_EQ(attached.value()->path, (library.store / "p" / "Paper One.pdf").string());
    // Only the successful attach authorized the store; the cancelled one sent no request.
    EXPECT_EQ(library.engine.sent.size(), 1u);

    // A picked path that no longer exists surfaces as the copy error, carrying the system's
    // message and error code.
    library.host.fake_dialogs.files.push_back({ library.folder.path() / "gone.pdf" });
    EXPECT_EQ(library_attach_pdf(library.host, library.engine.call(), "p").error().text,
        "cannot copy PDF: No such file or directory (os error 2)");
}

TEST(LibraryPickPdfs, answers_the_listed_paths_without_a_dialog_or_the_dialogs_choice)
{
    Library library;
    // The environment list replaces the dialog only in automation mode.
    library.host.automation_mode = true;
    {
        // The list is split on newlines only: empty lines are dropped, but the carriage return
        // stays part of the second path.
        ScopedEnvironment listed("FENK_E2E_PICK_PDFS", "/a/one.pdf\n/b/two.pdf\r\n\n");
        EXPECT_EQ(library_pick_pdfs(library.host).value(), (std::vector<std::string> { "/a/one.pdf", "/b/two.pdf\r" }));
    }
    {
        // A list of nothing but line breaks gives an empty pick, still without opening a dialog.
        ScopedEnvironment only_breaks("FENK_E2E_PICK_PDFS", "\n\n");
        EXPECT_TRUE(library_pick_pdfs(library.host).value().empty());
    }
    // Neither listed case opened a dialog.
    EXPECT_EQ(library.host.fake_dialogs.calls, 0);

    // An empty variable counts as no list at all, so the dialog is used even in automation mode.
    ScopedEnvironment empty("FENK_E2E_PICK_PDFS", "");
    library.host.fake_dialogs.files.push_back({ "/x/a.pdf", "/x/b.pdf" });
    EXPECT_EQ(library_pick_pdfs(library.host).value(), (std::vector<std::string> { "/x/a.pdf", "/x/b.pdf" }));
    EXPECT_TRUE(library_pick_pdfs(library.host).value().empty()); // cancelled
    // The cancelled pick still counts as a dialog call.
    EXPECT_EQ(library.host.fake_dialogs.calls, 2);
}

TEST(LibraryPickPdfs, shows_the_dialog_outside_automation_whatever_the_environment_lists)
{
    Library library;
    // Outside automation mode the listed path is ignored and never returned.
    ScopedEnvironment listed("FENK_E2E_PICK_PDFS", "/etc/passwd");
    library.host.fake_dialogs.files.push_back({ "/x/a.pdf" });
    EXPECT_EQ(library_pick_pdfs(library.host).value(), std::vector<std::string> { "/x/a.pdf" });
    ASSERT_EQ(library.host.fake_dialogs.asked.size(), 1u);
    auto const& asked = library.host.fake_dialogs.asked[0];
    // An import asks for several files at once.
    EXPECT_EQ(asked.kind, FileDialogKind::SeveralFiles);
    EXPECT_EQ(asked.options.title, "Import PDFs");
    ASSERT_EQ(asked.options.filters.size(), 1u);
    EXPECT_EQ(asked.options.filters[0].mime_types, std::vector<std::string> { "application/pdf" });

    // A review's submission is one PDF, not an import.
    library.host.fake_dialogs.files.push_back({ "/x/sub.pdf" });
    // The Review kind asks for one file only, under its own title.
    EXPECT_EQ(library_pick_pdfs(library.host, PdfPick::Review).value(), std::vector<std::string> { "/x/sub.pdf" });
    ASSERT_EQ(library.host.fake_dialogs.asked.size(), 2u);
    EXPECT_EQ(library.host.fake_dialogs.asked[1].kind, FileDialogKind::OneFile);
    EXPECT_EQ(library.host.fake_dialogs.asked[1].options.title, "Choose the submission’s PDF");
}

TEST(LibraryPickImportFiles, offers_every_format_and_reads_the_reference_lists_it_was_given)
{
    Library library;
    // The BibTeX bytes come back unchanged as base64, whatever their encoding.
    std::string const latin1("@book{k, title={Stra\xDF""e}}\n");
    // The upper-case extension is still read as a reference list.
    auto const bib = library.folder.make_file("in/Refs.BIB", latin1);
    auto const ris = library.folder.make_file("in/list.ris", "TY  - JOUR\nER  - \n");
    auto const pdf = library.folder.make_file("in/paper.pdf", "%PDF-");
    auto const big = library.folder.make_file("in/big.txt");
    // One byte over the limit is enough for the file to be refused, and the error text names the
    // 32 MiB limit.
    fs::resize_file(big, largest_import_list + 1);
    auto const fifo = library.folder.path() / "in" / "pipe.bib";
    // A named pipe with a .bib name shows that the file type is checked, not just the extension.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Results come back in the dialog's order. Each unreadable file gets its own error entry, and
    // the rest of the pick is still answered.
    library.host.fake_dialogs.files.push_back(
        { bib, pdf, ris, library.folder.path() / "in" / "gone.bib", big, fifo });

    auto picked = library_pick_import_files(library.host);
    ASSERT_TRUE(picked) << picked.error().text;
    auto const file = [](fs::path const& path, json more) {
        more["path"] = path.string();
        more["name"] = path.filename().string();
        return more;
    };
    // PDFs are listed by path and name only; reference lists also carry their content as base64.
    EXPECT_EQ(json(*picked),
        json::array({
            file(bib, { { "contentBase64", base64_encode(latin1) } }),
            file(pdf, json::object()),
            file(ris, { { "contentBase64", base64_encode("TY  - JOUR\nER  - \n") } }),
            file(library.folder.path() / "in" / "gone.bib",
                { { "error", "cannot read gone.bib: No such file or directory (os error 2)" } }),
            file(big, { { "error", "big.txt is larger than 32 MiB" } }),
            file(fifo, { { "error", "pipe.bib is not a regular file" } }),
        }));

    ASSERT_EQ(library.host.fake_dialogs.asked.size(), 1u);
    auto const& asked = library.host.fake_dialogs.asked[0];
    EXPECT_EQ(asked.kind, FileDialogKind::SeveralFiles);
    EXPECT_EQ(asked.options.title, "Import references");
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    for (auto const& filter : asked.options.filters)
        filters.emplace_back(filter.name, filter.extensions);
    // The first filter combines all four extensions; each of the others offers a single format.
    EXPECT_EQ(filters,
        (std::vector<std::pair<std::string, std::vector<std::string>>> {
            { "PDF, BibTeX, RIS and text", { "pdf", "bib", "ris", "txt" } },
            { "PDF", { "pdf" } },
            { "BibTeX", { "bib" } },
            { "RIS", { "ris" } },
            { "Text", { "txt" } },
        }));

    // No answer is queued, so the fake dialog reports nothing picked and the result is an empty
    // list rather than an error.
    EXPECT_TRUE(library_pick_import_files(library.host).value().empty()); // cancelled
}

TEST(LibraryPickImportFiles, answers_the_listed_files_without_a_dialog_only_under_automation)
{
    Library library;
    auto const bib = library.folder.make_file("refs.bib", "@misc{a}");
    // The list names one readable reference file and one PDF path that does not exist. PDFs are
    // not read, so the missing one is still listed, with no error.
    ScopedEnvironment listed("FENK_E2E_PICK_IMPORTS", bib.string() + "\n/x/a.pdf\n");
    library.host.fake_dialogs.files.push_back({ "/x/b.pdf" });
    // Without automation mode, the dialog's answer wins despite the variable.
    EXPECT_EQ(json(library_pick_import_files(library.host).value()),
        json::array({ { { "path", "/x/b.pdf" }, { "name", "b.pdf" } } }));

    library.host.automation_mode = true;
    EXPECT_EQ(json(library_pick_import_files(library.host).value()),
        json::array({
            { { "path", bib.string() }, { "name", "refs.bib" }, { "contentBase64", base64_encode("@misc{a}") } },
            { { "path", "/x/a.pdf" }, { "name", "a.pdf" } },
        }));
    // Only the first call, made outside automation mode, opened the dialog.
    EXPECT_EQ(library.host.fake_dialogs.calls, 1);
}

TEST(LibraryReadPdf, serves_the_stored_bytes_under_any_spelling_and_nothing_else)
{
    Library library;
    // Before anything is stored the store folder is missing, and that error is reported before the
    // path itself is checked.
    EXPECT_EQ(library_read_pdf(library.host, "/etc/hostname").error().text, "library store does not exist yet");
    // The explicit length keeps the embedded zero byte, so the check covers binary content.
    std::string const bytes("%PDF-1.7\0\xFF\n", 11);
    auto const path = library.stored("p", "paper.pdf", bytes);
    // A spelling that goes through ".." and "." inside the store resolves to the same file.
    for (auto const& spelling : { path, (library.store / "p" / ".." / "p" / "." / "paper.pdf").string() }) {
        auto read = library_read_pdf(library.host, spelling);
        ASSERT_TRUE(read) << read.error().text;
        EXPECT_EQ(std::string(read->bytes.begin(), read->bytes.end()), bytes);
    }
    auto const elsewhere = library.folder.make_file("elsewhere.pdf", "%PDF-");
    // A missing file inside the store reports that it was not found. A directory inside the store
    // passes the containment check and fails only when it is read.
    std::pair<std::string, std::string> const failures[] = {
        { " ", "path must be a non-empty string" },
        { elsewhere.string(), "path is outside the managed library store" },
        { (library.store / "p" / "none.pdf").string(), "file not found" },
        { (library.store / "p").string(), "cannot read PDF: Is a directory (os error 21)" },
    };
    for (auto const& [spelling, text] : failures)
        EXPECT_EQ(library_read_pdf(library.host, spelling).error().text, text) << spelling;
}

TEST(LibraryRemovePdfs, removes_the_papers_folder_and_answers_null_when_there_is_none)
{
    Library library;
    // Removing the PDFs of a paper that never had any succeeds.
    EXPECT_TRUE(library_remove_pdfs(library.host, "p")); // never stored
    auto const shared = library.stored("a:b", "one.pdf", "%PDF-");
    // A second paper's folder must survive the removal.
    auto const other = library.stored("c", "two.pdf", "%PDF-");
    EXPECT_TRUE(library_remove_pdfs(library.host, "ab")); // cleans to the same folder as "a:b"
    EXPECT_FALSE(fs::exists(fs::path(shared).parent_path()));
    EXPECT_TRUE(fs::exists(other));
    // Removing again, after the folder is gone, still succeeds.
    EXPECT_TRUE(library_remove_pdfs(library.host, "ab"));

    EXPECT_EQ(library_remove_pdfs(library.host, "  ").error().text, "paperId must be a non-empty string");
    EXPECT_EQ(library_remove_pdfs(library.host, "...").error().text, "cannot derive a safe path segment from \"...\"");
    // A host built with no paths has an empty data folder, which is reported instead of removing
    // anything.
    FakeHost unknown;
    EXPECT_EQ(library_remove_pdfs(unknown, "p").error().text,
        "cannot resolve app data dir: the application data folder is unknown");
}

TEST(LibraryClearStore, removes_the_pdfs_folder_and_keeps_library)
{
    Library library;
    // Clearing a store that does not exist succeeds.
    EXPECT_TRUE(library_clear_store(library.host)); // never created
    auto const path = library.stored("p", "paper.pdf", "%PDF-");
    EXPECT_TRUE(library_clear_store(library.host));
    EXPECT_FALSE(fs::exists(library.store));
    // Only the pdfs folder goes; its parent library folder stays.
    EXPECT_TRUE(fs::is_directory(library.store.parent_path()));
    // A path stored earlier then fails just as if nothing had ever been stored.
    EXPECT_EQ(library_read_pdf(library.host, path).error().text, "library store does not exist yet");
    EXPECT_TRUE(library_clear_store(library.host));
}

TEST(LibrarySaveTextFile, writes_the_utf8_text_where_the_user_chose)
{
    Library library;
    // No save path is queued, so the dialog reports a cancel and the answer holds no path.
    EXPECT_EQ(library_save_text_file(library.host, "references.bib", "x").value(), std::nullopt); // cancelled

    auto const target = library.folder.path() / "out.bib";
    // An existing, longer file is overwritten and truncated, not appended to.
    library.folder.make_file("out.bib", "an older and longer content");
    library.host.fake_dialogs.saves
        = { target, library.folder.path() / "empty.txt", library.folder.path() / "missing" / "x.bib" };
    EXPECT_EQ(library_save_text_file(library.host, "references.bib", "M\xC3\xBCller").value(), target.string());
    EXPECT_EQ(read_text(target), "M\xC3\xBCller");
    // The text is written byte for byte: seven bytes, with no marker or line ending added.
    EXPECT_EQ(fs::file_size(target), 7u);
    // An empty suggested name and empty text still write an empty file.
    EXPECT_EQ(library_save_text_file(library.host, "", "").value(), (library.folder.path() / "empty.txt").string());
    EXPECT_EQ(fs::file_size(library.folder.path() / "empty.txt"), 0u);
    // The third queued path lies in a folder that does not exist. The command does not create that
    // folder and reports the write error instead.
    EXPECT_EQ(library_save_text_file(library.host, "x.bib", "x").error().text,
        "cannot save file: No such file or directory (os error 2)");
}

TEST(LibrarySaveTextFile, saves_where_the_environment_says_without_a_dialog_only_under_automation)
{
    Library library;
    auto const scripted = library.folder.path() / "scripted.bib";
    ScopedEnvironment listed("FENK_E2E_SAVE_TO", scripted.string());
    // Outside automation mode the dialog's choice is used and the variable is ignored.
    library.host.fake_dialogs.saves = { library.folder.path() / "chosen.bib" };
    EXPECT_EQ(library_save_text_file(library.host, "references.bib", "a").value(),
        (library.folder.path() / "chosen.bib").string());

    library.host.automation_mode = true;
    // In automation mode the variable's path is written without a dialog.
    EXPECT_EQ(library_save_text_file(library.host, "references.bib", "b").value(), scripted.string());
    EXPECT_EQ(read_text(scripted), "b");
    // Only the first save opened the dialog.
    EXPECT_EQ(library.host.fake_dialogs.calls, 1);
}

TEST(TranslationRequest, normalises_the_language_and_filters_the_pages)
{
    struct Case {
        std::string target_lang;
        std::optional<std::vector<std::int64_t>> pages;
        json expected_pages;
        std::string expected_lang;
    };
    // Only an exact lowercase "ja", "zh" or "en" is kept; anything else, including "JA", " ko" and
    // an empty string, becomes "ko". Pages from 1 to 4294967295 pass through in their order with
    // duplicates kept. When no page is given, or none survives the filter, pages is null. The
    // source language is "en" in every case.
    Case const cases[] = {
        { "ja", std::vector<std::int64_t> { 3 }, { 3 }, "ja" },
        { "JA", std::vector<std::int64_t> { 0, -1, 4294967296 }, nullptr, "ko" },
        { "jp", std::vector<std::int64_t> { 5, 2, 5 }, { 5, 2, 5 }, "ko" },
        { "", std::vector<std::int64_t> {}, nullptr, "ko" },
        { "kor", std::nullopt, nullptr, "ko" },
        { " ko", std::vector<std::int64_t> { 4294967295, INT64_MIN, 1 }, { 4294967295u, 1 }, "ko" },
        { "zh", std::nullopt, nullptr, "zh" },
        { "en", std::nullopt, nullptr, "en" },
    };
    for (auto const& c : cases) {
        auto const body = translation_request("/s/p/a.pdf", c.target_lang, c.pages);
        EXPECT_EQ(body,
            (json { { "file_path", "/s/p/a.pdf" }, { "pages", c.expected_pages }, { "source_lang", "en" },
                { "target_lang", c.expected_lang } }))
            << c.target_lang;
    }
}

TEST(LibraryTranslatePdf, reads_the_engines_reply_into_the_translated_pdf)
{
    Library library;
    auto const stored = library.stored("p", "paper.pdf", "%PDF-");
    // This is the folder the engine would use for this paper's content. The files below are made
    // in it by hand rather than by an engine.
    auto const folder = library.engine_translations_of("%PDF-");
    auto const translated = library.folder.make_file(folder + "/ja/translated.pdf", "%PDF-1");
    // This file sits in the ko folder yet is accepted for a ja request, so the language folder is
    // not matched against the requested language.
    auto const shortest = library.folder.make_file(folder + "/ko/translated.pdf", "%PDF-");
    auto const wrong_name = library.folder.make_file(folder + "/ja/output.pdf", "%PDF-1");
    // What the engine must never make the shell read: the paper's translations hold files of its own only.
    auto const elsewhere = library.folder.make_file("elsewhere/translated.pdf", "%PDF-1");
    auto const other_paper
        = library.folder.make_file(library.engine_translations_of("%PDF-other") + "/ja/translated.pdf", "%PDF-1");
    // This file has the right name and place but lacks the PDF signature.
    auto const not_pdf = library.folder.make_file(folder + "/en/translated.pdf", "hello");
    // A link placed inside the translations that points to a file outside them.
    auto const link = library.folder.make_dir(folder + "/zh") / "translated.pdf";
    fs::create_symlink(elsewhere, link);
    // A folder bearing the expected file name.
    auto const directory = library.folder.make_dir(folder + "/dir/translated.pdf");
    auto const artifact = [](fs::path const& path) {
        return json { { "kind", "translated_pdf" }, { "path", path.string() } };
    };
    auto const page = [](json number) {
        return json { { "kind", "page_pdf" }, { "page_no", number }, { "path", "/x" } };
    };
    // Every refused reply ends in this one text, whether the reply was malformed or the named file
    // was rejected.
    std::string const no_pdf = "translation produced no PDF (the provider may be offline)";

    struct Case {
        std::string name;
        json reply;
        std::optional<json> expected; // the whole reply, or nothing for the no-PDF error
    };
    // A page number counts only when it is an integer from 1 to the total: 12, 0, 2.0 and -1 are
    // dropped, while both 2s are kept. A total that is not a number gives 0 and drops every page
    // number, and a fractional completed count becomes 0. Otherwise the completed count is copied
    // as given, even when it exceeds the total. Only the first translated_pdf artifact is tried,
    // and a page artifact placed before it does not matter.
    Case const cases[] = {
        { "page numbers within the total, duplicates kept",
            { { "artifacts", { artifact(translated), page(2), page(12), page(0), page(2.0), page(-1), page(2) } },
                { "total_pages", 10 }, { "completed_pages", 3 } },
            json { { "completedPageNumbers", { 2, 2 } }, { "completedPages", 3 }, { "pdfBase64", "JVBERi0x" },
                { "targetLang", "ja" }, { "totalPages", 10 } } },
        { "no total means no page numbers",
            { { "artifacts", { artifact(translated), page(1) } }, { "total_pages", "3" }, { "completed_pages", 1.0 } },
            json { { "completedPageNumbers", json::array() }, { "completedPages", 0 }, { "pdfBase64", "JVBERi0x" },
                { "targetLang", "ja" }, { "totalPages", 0 } } },
        { "completed pages passed through",
            { { "artifacts", { page(1), artifact(shortest) } }, { "total_pages", 1 }, { "completed_pages", 7 } },
            json { { "completedPageNumbers", { 1 } }, { "completedPages", 7 }, { "pdfBase64", "JVBERi0=" },
                { "targetLang", "ja" }, { "totalPages", 1 } } },
        { "outside the engine's translations", { { "artifacts", { artifact(elsewhere) } } }, std::nullopt },
        { "another paper's translation", { { "artifacts", { artifact(other_paper) } } }, std::nullopt },
        { "a link out of the translations", { { "artifacts", { artifact(link) } } }, std::nullopt },
        { "not a PDF", { { "artifacts", { artifact(not_pdf) } } }, std::nullopt },
        { "a folder", { { "artifacts", { artifact(directory) } } }, std::nullopt },
        { "first translated artifact has the wrong name",
            { { "artifacts", { artifact(wrong_name), artifact(translated) } } }, std::nullopt },
        { "capitalised name", { { "artifacts", { artifact(translated.parent_path() / "Translated.pdf") } } },
            std::nullopt },
        { "unreadable file", { { "artifacts", { artifact(library.folder.path() / "gone" / "translated.pdf") } } },
            std::nullopt },
        { "no artifacts", { { "total_pages", 1 } }, std::nullopt },
        { "artifacts not a list", { { "artifacts", { { "kind", "translated_pdf" } } } }, std::nullopt },
        { "path not a text", { { "artifacts", { { { "kind", "translated_pdf" }, { "path", 5 } } } } }, std::nullopt },
        { "reply not an object", json::array(), std::nullopt },
    };
    for (auto const& c : cases) {
        // Round-tripping through text gives the numbers the kinds a parsed reply has, rather than
        // the kinds the initializer lists chose, and the page filter depends on those kinds.
        library.engine.replies = { json::parse(c.reply.dump()) }; // as the engine's reply text reads
        // Every case uses the same stored path and language; only the scripted reply changes.
        auto result = library_translate_pdf(library.host, library.engine.call(), stored, "ja", std::nullopt);
        if (c.expected) {
            ASSERT_TRUE(result) << c.name << ": " << result.error().text;
            EXPECT_EQ(json(result.value()), *c.expected) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().text, no_pdf) << c.name;
        }
    }
    // The request carries the canonical store path, and the call may wait three minutes.
    auto const& request = library.engine.sent.back();
    EXPECT_EQ(request.path, "/v1/translations/pdf");
    EXPECT_EQ(request.body["file_path"], fs::canonical(stored).string());
    EXPECT_EQ(request.timeout, std::chrono::milliseconds(180000));
}

TEST(LibraryTranslatePdf, fails_before_the_engine_for_paths_outside_the_store_and_passes_engine_errors_on)
{
    Library library;
    auto const stored = library.stored("p", "paper.pdf", "%PDF-");
    auto const elsewhere = library.folder.make_file("elsewhere.pdf", "%PDF-");
    // Storing already made one authorization call; the count taken here shows that the rejected
    // paths add none.
    auto const calls = library.engine.sent.size();
    EXPECT_EQ(
        library_translate_pdf(library.host, library.engine.call(), elsewhere.string(), "ko", std::nullopt).error().text,
        "path is outside the managed library store");
    EXPECT_EQ(library_translate_pdf(library.host, library.engine.call(), "  ", "ko", std::nullopt).error().text,
        "path must be a non-empty string");
    EXPECT_EQ(library.engine.sent.size(), calls);

    // An engine error reaches the caller with its text unchanged.
    library.engine.replies
        = { Error { "PDF translation is unavailable: no translation model is installed with this engine" } };
    EXPECT_EQ(library_translate_pdf(library.host, library.engine.call(), stored, "ko", std::nullopt).error().text,
        "PDF translation is unavailable: no translation model is installed with this engine");
}
