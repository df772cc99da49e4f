// The engine-backed project commands against the real engine: one engine for the suite, a fresh project folder
// and set of open roots for each test.
#include "host/fake/fake_host.h"
#include "lib/test_support/scoped_environment.h"
#include "lib/test_support/test_folder.h"
#include "project/project_files.h"
#include "project/project_open.h"
#include "project/project_roots.h"
#include "supervisor/supervisor.h"
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using namespace fenk;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The "project:changed" payloads, in the order they were sent.
std::vector<json> project_changes(FakeHost const& host)
{
    std::vector<json> changes;
    for (auto const& event : host.events())
        if (event.event == "project:changed")
            changes.push_back(event.payload);
    return changes;
}

// Builds the payload expected in one "project:changed" event, for comparison with project_changes.
json change(std::string const& root, std::string const& reason, std::vector<std::string> const& paths)
{
    return { { "root", root }, { "reason", reason }, { "paths", paths } };
}

// The names of a tree's nodes, depth first, as "folder/" and "file".
std::vector<std::string> node_paths(json const& nodes)
{
    std::vector<std::string> paths;
    for (auto const& node : nodes) {
        // A trailing "/" marks a folder so expected lists tell folders from files; children follow
        // their parent at once, giving depth-first order.
        paths.push_back(node["path"].get<std::string>() + (node["type"] == "dir" ? "/" : ""));
        if (node.contains("children"))
            for (auto& child : node_paths(node["children"]))
                paths.push_back(std::move(child));
    }
    return paths;
}

// One engine, started in SetUpTestSuite and stopped in TearDownTestSuite, serves every test
// through the static members, while the non-static members give each test its own folder, roots
// file, host and engine callbacks.
class ProjectWithEngine : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        // The folder and environment are set before the supervisor launches the engine, so it
        // starts with them in place; teardown releases them in the reverse order.
        s_folder = std::make_unique<TestFolder>();
        s_environment = std::make_unique<ScopedEnvironment>();
        // Both data folders point into the suite's temporary folder, so the engine's data and the
        // XDG data land there.
        s_environment->set("FENK_ENGINE_DATA_DIR", (s_folder->path() / "engine-data").string());
        s_environment->set("XDG_DATA_HOME", (s_folder->path() / "xdg-data").string());
        // Launch our own engine rather than attach to one the environment might name.
        for (auto name : { "FENK_ENGINE_URL", "FENK_ENGINE_TOKEN", "FENK_FS_TOKEN", "FENK_ENGINE_TEST_FAULT",
                 "FENK_VALIDATE_ENGINE_AT_STARTUP", "FENK_VALIDATE_TOKEN_AT_STARTUP" })
            s_environment->set(name, "");
        // This host serves only the supervisor; each test has its own FakeHost member whose
        // dialogs and events it inspects.
        s_host = std::make_unique<FakeHost>(AppPaths { .data_dir = s_folder->path() / "data",
            .log_dir = {},
            .resources_dir = s_folder->path() / "resources",
            .home_dir = {},
            .documents_dir = {} });
        SupervisorTimings timings;
        // Short probe delays let the readiness loop below see the engine soon after it starts.
        timings.first_probe_delay = 50ms;
        timings.longest_probe_delay = 200ms;
        s_supervisor = std::make_unique<Supervisor>(*s_host, SupervisorOptions { timings, FENK_ENGINE_PATH });
        s_supervisor->start();
        // Polls every 20 ms for up to 120 s; on timeout it simply stops waiting, and SetUp then
        // fails each test with a readable message.
        auto const deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto status = s_supervisor->status(); status && status->status == "ready")
                break;
            std::this_thread::sleep_for(20ms);
        }
    }

    static void TearDownTestSuite()
    {
        // shutdown returns a future, and waiting up to 60 s lets the engine stop in order before
        // the supervisor is destroyed.
        auto stopped = s_supervisor->shutdown();
        EXPECT_EQ(stopped.wait_for(60s), std::future_status::ready);
        s_supervisor.reset(); // Kills an engine that is somehow still running.
        s_host.reset();
        s_environment.reset();
        s_folder.reset();
    }

protected:
    void SetUp() override
    {
        // Readiness is checked again per test, so a failed startup reports the same message in
        // every test rather than odd command errors.
        auto const status = s_supervisor->status();
        ASSERT_TRUE(status && status->status == "ready") << "the engine did not become ready";
    }

    // A folder opened by the user, answered by the engine's project record.
    json open(fs::path const& folder)
    {
        // Queues the fake dialog's answer before project_open asks for a folder; without it the
        // dialog would have nothing to return.
        host.fake_dialogs.folders.push_back(folder);
        auto record = project_open(roots, host, authorize);
        EXPECT_TRUE(record) << record.error().text;
        return record ? *record : json();
    }

    TestFolder folder;
    // Declared after folder, and members initialise in declaration order, so folder already exists
    // when the roots file path is formed.
    ProjectRoots roots { folder.path() / "project-roots.json" };
    FakeHost host;
    // Both come from the shared supervisor: engine serves commands on open roots, and authorize
    // grants a root to the engine when it is opened.
    EngineCall engine = engine_call(*s_supervisor);
    AuthorizeRoot authorize = engine_authorizer(*s_supervisor);

    static inline std::unique_ptr<TestFolder> s_folder;
    static inline std::unique_ptr<ScopedEnvironment> s_environment;
    static inline std::unique_ptr<FakeHost> s_host;
    static inline std::unique_ptr<Supervisor> s_supervisor;
};

}

TEST_F(ProjectWithEngine, open_root_asks_once_then_serves_the_root_under_any_spelling)
{
    // canonical resolves links in the temporary path, so it matches the root the commands report.
    auto const paper = fs::canonical(folder.make_dir("paper"));
    folder.make_file("paper/main.tex", "\\documentclass{article}\n");
    fs::create_directory_symlink(paper, folder.path() / "link");
    std::string const spelled = (folder.path() / "link").string() + "/"; // through a link, with a trailing separator

    // Before any open, even a correct spelling of the folder is refused.
    EXPECT_EQ(project_tree(roots, engine, spelled).error().text, "project root is not open");

    host.fake_dialogs.folders.push_back(paper);
    // The request goes through a link and ends in a separator, yet the record names the canonical
    // folder, and one dialog confirms the choice.
    auto record = project_open_root(roots, host, authorize, spelled);
    ASSERT_TRUE(record) << record.error().text;
    EXPECT_EQ(host.fake_dialogs.calls, 1);
    EXPECT_EQ((*record)["root"], paper.string());
    EXPECT_EQ((*record)["name"], "paper");
    EXPECT_EQ(node_paths((*record)["tree"]), std::vector<std::string> { "main.tex" });
    EXPECT_TRUE(roots.contains(paper));
    // The roots file holds a JSON array of canonical paths, written as soon as a root opens.
    EXPECT_EQ(read_text(roots.file()), json::array({ paper.string() }).dump());

    // A third spelling, through link/.., reaches the same open root, so no second dialog is shown.
    auto again = project_open_root(roots, host, authorize, (folder.path() / "link" / ".." / "paper").string());
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(host.fake_dialogs.calls, 1); // Already open: no second dialog.

    auto tree = project_tree(roots, engine, spelled);
    ASSERT_TRUE(tree) << tree.error().text;
    EXPECT_EQ(node_paths(*tree), std::vector<std::string> { "main.tex" });
    EXPECT_EQ(*project_read(roots, engine, spelled, "main.tex"), "\\documentclass{article}\n");

    // The text reaches disk unchanged: the CRLF line ending and the non-ASCII letter are kept.
    auto written = project_write(roots, host, engine, spelled, "sections/intro.tex", "Intro\r\nü\n");
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_EQ(read_text(paper / "sections/intro.tex"), "Intro\r\nü\n");
    auto session = project_write_session_file(roots, host, engine, spelled, "main.tex", "shared\n");
    ASSERT_TRUE(session) << session.error().text;
    EXPECT_EQ(*project_read(roots, engine, spelled, "main.tex"), "shared\n");

    // Each successful write sends one event whose root is the caller's spelling, not the canonical
    // path, and whose reason names the kind of write.
    EXPECT_EQ(project_changes(host),
        (std::vector<json> { change(spelled, "project-write", { "sections/intro.tex" }),
            change(spelled, "project-session-write", { "main.tex" }) }));
    // The folder and its contents come before main.tex, though "main" sorts first by name.
    EXPECT_EQ(node_paths(*project_tree(roots, engine, spelled)),
        (std::vector<std::string> { "sections/", "sections/intro.tex", "main.tex" }));
}

TEST_F(ProjectWithEngine, open_root_refuses_a_cancelled_or_different_choice)
{
    auto const paper = fs::canonical(folder.make_dir("paper"));
    folder.make_dir("paper/figures");

    // Three queued answers: a cancelled dialog gives a null record, while a subfolder and the
    // parent folder each give an error; none of them opens the root.
    host.fake_dialogs.folders = { std::nullopt, paper / "figures", folder.path() };
    EXPECT_EQ(*project_open_root(roots, host, authorize, paper.string()), json(nullptr));
    for (int choice = 0; choice < 2; ++choice) {
        auto refused = project_open_root(roots, host, authorize, paper.string());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text, "selected folder does not match the manuscript root");
    }
    EXPECT_FALSE(roots.contains(paper));
    // A refused choice leaves no roots file behind.
    EXPECT_FALSE(fs::exists(roots.file()));
    EXPECT_EQ(project_tree(roots, engine, paper.string()).error().text, "project root is not open");

    // A folder that does not exist is refused before any dialog, so the call count stays at the
    // three used above.
    auto missing = project_open_root(roots, host, authorize, (folder.path() / "absent").string());
    EXPECT_EQ(missing.error().text, "project root is not open");
    EXPECT_EQ(host.fake_dialogs.calls, 3);
}

TEST_F(ProjectWithEngine, a_path_leaving_the_root_is_refused_and_a_rejected_write_sends_no_event)
{
    auto const paper = fs::canonical(folder.make_dir("paper"));
    auto const outside = folder.make_file("outside/secret.txt", "secret\n");
    // A link inside the root leading to a folder outside it, so the refusals below depend on links
    // being resolved before the containment check.
    fs::create_directory_symlink(outside.parent_path(), paper / "out");
    auto const root = open(paper)["root"].get<std::string>();

    struct Case {
        std::string rel_path;
        std::string error;
    };
    Case const cases[] = {
        { "../outside/secret.txt", "path escapes the project root" },
        { "a/../../outside/secret.txt", "path escapes the project root" },
        { outside.string(), "path escapes the project root" },
        { "out/secret.txt", "path escapes the project root" }, // a link inside the root that leads out
        { "out/planted.txt", "path escapes the project root" },
        { ".git/hooks/pre-commit", "writing inside .git is not allowed" },
        { "", "path is a folder" },
        { std::string(4097, 'a'), "path is too long" },
    };
    for (auto const& c : cases) {
        auto written = project_write(roots, host, engine, root, c.rel_path, "planted\n");
        ASSERT_FALSE(written) << c.rel_path;
        EXPECT_EQ(written.error().text, c.error) << c.rel_path;
        auto session = project_write_session_file(roots, host, engine, root, c.rel_path, "planted\n");
        ASSERT_FALSE(session) << c.rel_path;
        EXPECT_EQ(session.error().text, c.error) << c.rel_path;
    }
    EXPECT_EQ(project_read(roots, engine, root, "../outside/secret.txt").error().text, "path escapes the project root");
    EXPECT_EQ(project_read(roots, engine, root, "out/secret.txt").error().text, "path escapes the project root");

    // No rejected write sent an event, the outside file is unchanged, nothing was created through
    // the link, and no .git folder appeared.
    EXPECT_TRUE(project_changes(host).empty());
    EXPECT_EQ(read_text(outside), "secret\n");
    EXPECT_FALSE(fs::exists(outside.parent_path() / "planted.txt"));
    EXPECT_FALSE(fs::exists(paper / ".git"));
}

TEST_F(ProjectWithEngine, a_read_without_text_fails_with_the_engines_detail)
{
    auto const paper = fs::canonical(folder.make_dir("paper"));
    folder.make_file("paper/figure.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    folder.make_file("paper/latin1.tex", "caf\xe9\n");
    folder.make_file("paper/empty.tex");
    folder.make_dir("paper/figures");
    auto const root = open(paper)["root"].get<std::string>();

    struct Case {
        std::string rel_path;
        std::string error;
    };
    // Content the engine does not accept as text, a folder and an absent file each fail with the
    // engine's own message.
    Case const cases[] = {
        { "figure.png", "file is not a text file" },
        { "latin1.tex", "file is not a text file" },
        { "figures", "path is a folder" },
        { "absent.tex", "file not found" },
    };
    for (auto const& c : cases) {
        auto content = project_read(roots, engine, root, c.rel_path);
        ASSERT_FALSE(content) << c.rel_path << " read as \"" << *content << "\"";
        EXPECT_EQ(content.error().text, c.error) << c.rel_path;
    }
    // An empty file counts as text: it reads as an empty string, not an error.
    auto empty = project_read(roots, engine, root, "empty.tex");
    ASSERT_TRUE(empty) << empty.error().text;
    EXPECT_EQ(*empty, "");
}

TEST_F(ProjectWithEngine, search_options_reach_the_engine)
{
    auto const paper = fs::canonical(folder.make_dir("paper"));
    folder.make_file("paper/main.tex", "Alpha alpha alphabet\nbeta\n");
    auto const root = open(paper)["root"].get<std::string>();

    struct Case {
        std::string query;
        std::optional<SearchOptions> options;
        std::vector<int> columns; // of the matches on line 1
    };
    Case const cases[] = {
        { "alpha", std::nullopt, { 0, 6, 12 } },
        { "alpha", SearchOptions { .case_sensitive = true }, { 6, 12 } },
        { "alpha", SearchOptions { .whole_word = true }, { 0, 6 } },
        { "alpha", SearchOptions { .case_sensitive = true, .whole_word = true }, { 6 } },
        { "alph[a]b", SearchOptions { .use_regex = true }, { 12 } },
        { "alph[a]b", std::nullopt, {} }, // a literal without the regular-expression flag
        { "", std::nullopt, {} },
    };
    // With use_regex, "alph[a]b" matches "alphab" at 12; without it the brackets are literal and
    // nothing matches, and an empty query finds nothing without failing.
    for (auto const& c : cases) {
        auto found = project_search(roots, engine, root, c.query, c.options);
        ASSERT_TRUE(found) << c.query << ": " << found.error().text;
        std::vector<int> columns;
        for (auto const& file : (*found)["files"])
            for (auto const& match : file["matches"]) {
                EXPECT_EQ(file["path"], "main.tex");
                EXPECT_EQ(match["line"], 1);
                columns.push_back(match["column"].get<int>());
            }
        EXPECT_EQ(columns, c.columns) << c.query;
        // total_matches must equal the number of matches the loop collected, which is the expected
        // column count.
        EXPECT_EQ((*found)["total_matches"], c.columns.size()) << c.query;
    }

    // A bad pattern still gives a successful call: the reply carries an error string and an empty
    // file list.
    auto broken = project_search(roots, engine, root, "alpha(", SearchOptions { .use_regex = true });
    ASSERT_TRUE(broken) << broken.error().text; // The engine reports a bad pattern inside its reply.
    EXPECT_TRUE((*broken)["error"].is_string()) << broken->dump();
    EXPECT_EQ((*broken)["files"], json::array());
}

TEST_F(ProjectWithEngine, create_makes_a_new_authorised_root_that_seeding_fills)
{
    auto const base = folder.make_dir("manuscripts");
    // The name "Q: why?" becomes the folder "Q why", and the new root comes back with an empty
    // tree and isNew set.
    auto created = project_create(roots, host, authorize, "Q: why?", base.string());
    ASSERT_TRUE(created) << created.error().text;
    auto const project = fs::canonical(base / "Q why");
    EXPECT_EQ(*created,
        (json { { "root", project.string() }, { "name", "Q why" }, { "tree", json::array() }, { "isNew", true } }));
    EXPECT_TRUE(roots.contains(project));

    // A second project with the same name gets the suffix " 2" instead of reusing the folder.
    auto second = project_create(roots, host, authorize, "Q why", base.string());
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_EQ((*second)["name"], "Q why 2");

    std::string const root = (*created)["root"];
    folder.make_file("manuscripts/Q why/refs.bib", "% mine\n");
    // Seeding writes only files not already there: the second main.tex entry is skipped, and
    // refs.bib, made by hand above, keeps its content, so the result and the events list just the
    // two files written.
    auto seeded = project_seed_files(roots, host, root,
        { { "main.tex", "\\input{sections/intro}\n" }, { "sections/intro.tex", "Intro\n" }, { "main.tex", "other\n" },
            { "refs.bib", "% starter\n" } });
    ASSERT_TRUE(seeded) << seeded.error().text;
    EXPECT_EQ(*seeded, (std::vector<std::string> { "main.tex", "sections/intro.tex" }));
    EXPECT_EQ(project_changes(host),
        (std::vector<json> { change(root, "project-file-create", { "main.tex" }),
            change(root, "project-file-create", { "sections/intro.tex" }) }));

    // The engine reads the disk on every call, so it serves what the shell wrote itself.
    EXPECT_EQ(node_paths(*project_tree(roots, engine, root)),
        (std::vector<std::string> { "sections/", "sections/intro.tex", "main.tex", "refs.bib" }));
    // The first main.tex entry is the one on disk; the later duplicate changed nothing.
    EXPECT_EQ(*project_read(roots, engine, root, "main.tex"), "\\input{sections/intro}\n");
    EXPECT_EQ(*project_read(roots, engine, root, "refs.bib"), "% mine\n");

    // Seeding stops at the escaping path but keeps what it wrote before: appendix.tex exists,
    // escaped.tex does not.
    auto escaped = project_seed_files(roots, host, root, { { "appendix.tex", "A\n" }, { "../escaped.tex", "B\n" } });
    ASSERT_FALSE(escaped);
    EXPECT_EQ(escaped.error().text, "path escapes the project root");
    EXPECT_TRUE(fs::exists(project / "appendix.tex"));
    EXPECT_FALSE(fs::exists(base / "escaped.tex"));
}

TEST_F(ProjectWithEngine, a_root_open_in_the_shell_but_not_granted_by_the_engine_fails_with_the_engines_detail)
{
    // As after a restart with a new engine data folder: the roots file still names the folder.
    auto const paper = fs::canonical(folder.make_dir("paper"));
    // remember records the folder in the roots file only; the engine has not granted it, so
    // engine-backed commands fail with its detail and write nothing.
    roots.remember(paper);
    EXPECT_EQ(project_tree(roots, engine, paper.string()).error().text, "project root is not open");
    auto written = project_write(roots, host, engine, paper.string(), "main.tex", "x");
    EXPECT_EQ(written.error().text, "project root is not open");
    EXPECT_TRUE(project_changes(host).empty());
    EXPECT_FALSE(fs::exists(paper / "main.tex"));

    // The folder is already in the roots file, so opening again shows no dialog and only grants it
    // to the engine, after which the write succeeds.
    auto record = project_open_root(roots, host, authorize, paper.string()); // Opening again grants it.
    ASSERT_TRUE(record) << record.error().text;
    EXPECT_EQ(host.fake_dialogs.calls, 0);
    EXPECT_TRUE(project_write(roots, host, engine, paper.string(), "main.tex", "x"));
}
