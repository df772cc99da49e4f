#include "host/fake/fake_host.h"
#include "lib/test_support/test_folder.h"
#include "library/pdf_store.h"
#include <fstream>
#include <gtest/gtest.h>

using namespace fenk;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string repeated(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct Store {
    TestFolder folder;
    FakeHost host { AppPaths {
        .data_dir = folder.path() / "data", .log_dir = {}, .resources_dir = {}, .home_dir = {}, .documents_dir = {} } };
    fs::path dir = folder.path() / "data" / "library" / "pdfs";
};

}

TEST(SafePathSegment, cleans_a_text_into_one_name)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    std::string const hangul = "\xED\x95\x9C"; // U+D55C, three bytes
    Case const cases[] = {
        { "  a/b:c  ", "a bc" }, { "a\tb", "ab" }, // a control character is dropped, not turned into a space
        { "a\xC2\xA0\xC2\xA0"
          "b",
            "a b" }, // no-break spaces
        { "a\xE2\x80\x83\xE3\x80\x80\xC2\x85"
          "b",
            "a b" }, // em space, ideographic space, next line
        { "..hidden", "hidden" }, { "name.pdf. .", "name.pdf" }, { ". name", "name" }, { "CON.pdf", "CON.pdf" },
        { "nul", "nul" },
        { "a\x7F"
          "b",
            "a\x7F"
            "b" },
        { repeated("x", 126) + ".pdf", repeated("x", 120) }, // a long name loses its ending
        { repeated(hangul, 120), repeated(hangul, 120) }, // 360 bytes, 120 characters
        { repeated(hangul, 121), repeated(hangul, 120) },
        { repeated("x", 119) + " .pdf", repeated("x", 119) }, // cut inside, then trailing blanks and dots go
    };
    for (auto const& c : cases) {
        auto segment = safe_path_segment(c.text);
        ASSERT_TRUE(segment) << c.text << ": " << segment.error().text;
        EXPECT_EQ(segment.value(), c.expected) << c.text;
    }
}

TEST(SafePathSegment, names_the_input_as_given_when_nothing_is_left)
{
    for (std::string const text : { "...", " . ", "???", "", " \t/\\ ", ". . ." }) {
        auto segment = safe_path_segment(text);
        ASSERT_FALSE(segment) << text;
        EXPECT_EQ(segment.error().text, "cannot derive a safe path segment from \"" + text + "\"");
    }
}

TEST(LastPathComponent, takes_either_separator_and_nothing_for_a_root_or_parent)
{
    std::pair<std::string, std::string> const cases[] = {
        { "/home/u/paper.pdf", "paper.pdf" },
        { "C:\\Users\\u\\paper.pdf", "paper.pdf" },
        { "dir/paper.pdf/", "paper.pdf" },
        { "dir/./", "dir" },
        { "/home/..", "" },
        { "/", "" },
        { ".", "" },
    };
    for (auto const& [path, expected] : cases)
        EXPECT_EQ(last_path_component(path), expected) << path;
}

TEST(PdfStoreDir, is_library_pdfs_in_the_data_folder_and_fails_without_one)
{
    Store store;
    EXPECT_EQ(pdf_store_dir(store.host).value(), store.dir);
    FakeHost unknown;
    EXPECT_EQ(
        pdf_store_dir(unknown).error().text, "cannot resolve app data dir: the application data folder is unknown");
}

TEST(CopyPdfIntoStore, makes_the_folders_and_replaces_a_file_of_the_same_cleaned_name)
{
    Store store;
    auto const first = store.folder.make_file("in/paper.pdf", "%PDF-first");
    auto const second = store.folder.make_file("other/paper.pdf", "%PDF-second");
    auto const odd = store.folder.make_file("in/a?.pdf", "%PDF-odd");
    auto const plain = store.folder.make_file("in/a.pdf", "%PDF-plain");

    auto stored = copy_pdf_into_store(store.dir, "p:1", first.string());
    ASSERT_TRUE(stored) << stored.error().text;
    EXPECT_EQ(stored.value(), store.dir / "p1" / "paper.pdf");
    EXPECT_EQ(copy_pdf_into_store(store.dir, "p1", second.string()).value(), stored.value());
    EXPECT_EQ(read_text(stored.value()), "%PDF-second");
    EXPECT_EQ(copy_pdf_into_store(store.dir, "p1", stored.value().string()).value(), stored.value()); // onto itself
    EXPECT_EQ(read_text(stored.value()), "%PDF-second");

    ASSERT_TRUE(copy_pdf_into_store(store.dir, "p1", odd.string()));
    ASSERT_TRUE(copy_pdf_into_store(store.dir, "p1", plain.string()));
    EXPECT_EQ(read_text(store.dir / "p1" / "a.pdf"), "%PDF-plain");
    std::size_t files = 0;
    for ([[maybe_unused]] auto const& entry : fs::directory_iterator(store.dir / "p1"))
        ++files;
    EXPECT_EQ(files, 2u);
}

TEST(CopyPdfIntoStore, reports_each_failure_and_keeps_the_paper_folder)
{
    Store store;
    EXPECT_EQ(copy_pdf_into_store(store.dir, "...", "/tmp/x.pdf").error().text,
        "cannot derive a safe path segment from \"...\"");
    EXPECT_FALSE(fs::exists(store.dir));

    EXPECT_EQ(copy_pdf_into_store(store.dir, "p", (store.folder.path() / "..").string()).error().text,
        "source path has no file name");
    EXPECT_TRUE(fs::is_directory(store.dir / "p"));

    EXPECT_EQ(copy_pdf_into_store(store.dir, "p", "/nowhere/???").error().text,
        "cannot derive a safe path segment from \"???\"");
    EXPECT_EQ(copy_pdf_into_store(store.dir, "q", (store.folder.path() / "missing.pdf").string()).error().text,
        "cannot copy PDF: No such file or directory (os error 2)");
    EXPECT_TRUE(fs::is_directory(store.dir / "q"));

    Store blocked;
    blocked.folder.make_file("data/library", "a file where the folder goes");
    EXPECT_EQ(copy_pdf_into_store(blocked.dir, "p", "/tmp/x.pdf").error().text,
        "cannot create library folder: Not a directory (os error 20)");
}

TEST(CopyPdfIntoStore, copies_only_files_with_the_pdf_signature_in_their_first_kilobyte)
{
    Store store;
    struct Case {
        std::string name, bytes;
        bool stored;
    };
    Case const cases[] = {
        { "plain.pdf", "%PDF-1.7\n" + std::string(70000, 'x'), true },
        { "late.pdf", std::string(1019, ' ') + "%PDF-1.4", true }, // junk before the header, as some writers leave
        { "too-late.pdf", std::string(1020, ' ') + "%PDF-1.4", false },
        { "id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\n", false },
        { "no-dash.pdf", "%PDF", false },
        { "empty.pdf", "", false },
    };
    for (auto const& c : cases) {
        auto const source = store.folder.make_file("in/" + c.name, c.bytes);
        auto stored = copy_pdf_into_store(store.dir, "p", source.string());
        if (c.stored) {
            ASSERT_TRUE(stored) << c.name << ": " << stored.error().text;
            EXPECT_EQ(read_text(stored.value()), c.bytes) << c.name;
        } else {
            ASSERT_FALSE(stored) << c.name;
            EXPECT_EQ(stored.error().text, "cannot copy PDF: the file is not a PDF") << c.name;
            EXPECT_FALSE(fs::exists(store.dir / "p" / c.name)) << c.name;
        }
    }
    EXPECT_EQ(copy_pdf_into_store(store.dir, "p", "/dev/zero").error().text, "cannot copy PDF: the file is not a PDF");
    EXPECT_EQ(copy_pdf_into_store(store.dir, "p", store.folder.path().string() + "/in/").error().text,
        "cannot copy PDF: Is a directory (os error 21)");
}

TEST(ResolveInStore, answers_canonical_paths_inside_the_store_only)
{
    Store store;
    EXPECT_EQ(resolve_in_store(store.host, "/no/such/file.pdf").error().text, "library store does not exist yet");

    auto const source = store.folder.make_file("in/paper.pdf", "%PDF-");
    auto const stored = copy_pdf_into_store(store.dir, "p", source.string()).value();
    auto const canonical = fs::canonical(stored);
    auto const beside = store.folder.make_file("data/library/loose.pdf", "%PDF-");
    auto const sibling = store.folder.make_file("data/library/pdfs2/p/paper.pdf", "%PDF-");
    fs::create_symlink(source, store.dir / "p" / "link.pdf");
    fs::create_symlink(store.dir / "p" / "paper.pdf", store.folder.path() / "into-store.pdf");

    std::pair<std::string, std::string> const outside[] = {
        { beside.string(), "path is outside the managed library store" },
        { sibling.string(), "path is outside the managed library store" },
        { (store.dir / "p" / "link.pdf").string(), "path is outside the managed library store" },
        { source.string(), "path is outside the managed library store" },
        { (store.dir / "p" / "missing.pdf").string(), "file not found" },
        { stored.string() + " ", "file not found" }, // used exactly as given
    };
    for (auto const& [path, text] : outside)
        EXPECT_EQ(resolve_in_store(store.host, path).error().text, text) << path;

    std::string const inside[] = {
        stored.string(), (store.dir / "p" / "." / ".." / "p" / "paper.pdf").string(),
        (store.dir.parent_path() / "pdfs2" / ".." / "pdfs" / "p" / "paper.pdf").string(),
        (store.folder.path() / "into-store.pdf").string(), // judged by its target
    };
    for (auto const& path : inside)
        EXPECT_EQ(resolve_in_store(store.host, path).value(), canonical) << path;
    EXPECT_EQ(resolve_in_store(store.host, store.dir.string()).value(), fs::canonical(store.dir));
}

TEST(AuthorizePdfStore, sends_the_store_folder_and_only_logs_a_refusal)
{
    Store store;
    std::vector<std::pair<std::string, json>> sent;
    std::chrono::milliseconds timeout {};
    auto const refusing = [&](std::string_view path, json const& body, std::chrono::milliseconds wait) -> Result<json> {
        sent.emplace_back(std::string(path), body);
        timeout = wait;
        return Error { "engine is not running" };
    };
    testing::internal::CaptureStdout();
    authorize_pdf_store(store.host, refusing);
    auto const logged = testing::internal::GetCapturedStdout();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "/v1/fs/authorize-store");
    EXPECT_EQ(sent[0].second, (json { { "root", store.dir.string() } }));
    EXPECT_EQ(timeout, std::chrono::milliseconds(30000));
    EXPECT_NE(logged.find("[fenk_desktop_lib::library][WARN] [library] could not authorize the PDF store with the "
                          "engine: engine is not running\n"),
        std::string::npos)
        << logged;

    FakeHost unknown;
    authorize_pdf_store(unknown, refusing);
    EXPECT_EQ(sent.size(), 1u);
}
