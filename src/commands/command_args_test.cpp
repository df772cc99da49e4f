#include "commands/command_records.h"
#include "commands/dispatcher.h"
#include "host/fake/fake_host.h"
#include "project/project_roots.h"
#include <gtest/gtest.h>
#include <set>

using namespace fenk;
using nlohmann::json;

namespace {

template<typename Args>
std::string failure(std::string_view command, CommandArguments const& arguments)
{
    ManagedState state;
    auto read = Args::read(ArgumentReader(command, arguments, state));
    return read ? std::string("(read)") : read.error().text;
}

}

TEST(CommandArguments, report_the_first_failing_key_with_its_command)
{
    struct Case {
        std::string_view name;
        std::string got;
        std::string expected;
    };
    Bytes const bytes { 1, 2 };
    Case const cases[] = {
        { "missing key", failure<ProjectTreeArgs>("project_tree", json::object()),
            "invalid args `root` for command `project_tree`: command project_tree missing required key root" },
        { "no object at all", failure<ProjectTreeArgs>("project_tree", json()),
            "invalid args `root` for command `project_tree`: command project_tree missing required key root" },
        { "number for a text", failure<ProjectReadArgs>("project_read", json { { "root", "/r" }, { "relPath", 5 } }),
            "invalid args `relPath` for command `project_read`: invalid type: integer `5`, expected a string" },
        { "null for a required text", failure<HostReadDroppedFileArgs>("host_read_dropped_file", json { { "path", nullptr } }),
            "invalid args `path` for command `host_read_dropped_file`: invalid type: null, expected a string" },
        { "keys read in order", failure<ProjectWriteArgs>("project_write", json { { "content", 1 } }),
            "invalid args `root` for command `project_write`: command project_write missing required key root" },
        { "raw bytes payload", failure<LibraryReadPdfArgs>("library_read_pdf", bytes),
            "invalid args `path` for command `library_read_pdf`: command library_read_pdf expected a value for key path but the IPC call used a bytes payload" },
        { "text for a flag", failure<LatexCompileArgs>("latex_compile", json { { "root", "/r" }, { "mainTexPath", "a.tex" }, { "background", "yes" } }),
            "invalid args `background` for command `latex_compile`: invalid type: string \"yes\", expected a boolean" },
        { "search options of a wrong type", failure<ProjectSearchArgs>("project_search", json { { "root", "/r" }, { "query", "q" }, { "options", "x" } }),
            "invalid args `options` for command `project_search`: invalid type: string \"x\", expected struct SearchOptions" },
        { "page past the signed range", failure<LibraryTranslatePdfArgs>("library_translate_pdf", json { { "path", "/p" }, { "targetLang", "ko" }, { "pages", { 18446744073709551615ULL } } }),
            "invalid args `pages` for command `library_translate_pdf`: invalid type: integer `18446744073709551615`, expected i64" },
        { "fraction as a page", failure<LibraryTranslatePdfArgs>("library_translate_pdf", json { { "path", "/p" }, { "targetLang", "ko" }, { "pages", { 1.5 } } }),
            "invalid args `pages` for command `library_translate_pdf`: invalid type: floating point `1.5`, expected i64" },
        { "seed files missing", failure<ProjectSeedFilesArgs>("project_seed_files", json { { "root", "/r" } }),
            "invalid args `files` for command `project_seed_files`: command project_seed_files missing required key files" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(CommandArguments, optional_keys_absent_or_null_read_as_none_and_extra_keys_are_ignored)
{
    ManagedState state;
    json const arguments { { "name", nullptr }, { "rel_path", 7 }, { "unknown", { 1, 2 } } };
    auto create = ProjectCreateArgs::read(ArgumentReader("project_create", arguments, state));
    ASSERT_TRUE(create);
    EXPECT_FALSE(create->name);
    EXPECT_FALSE(create->base_dir);

    auto compile = LatexCompileArgs::read(ArgumentReader("latex_compile", json { { "root", "/r" }, { "mainTexPath", "m.tex" } }, state));
    ASSERT_TRUE(compile);
    EXPECT_FALSE(compile->background);

    auto pages = LibraryTranslatePdfArgs::read(ArgumentReader("library_translate_pdf",
        json { { "path", "/p" }, { "targetLang", "ko" }, { "pages", { 0, -1, 4294967296LL } } }, state));
    ASSERT_TRUE(pages);
    EXPECT_EQ(*pages->pages, (std::vector<std::int64_t> { 0, -1, 4294967296LL }));
}

TEST(SearchOptionsRecord, reads_objects_arrays_and_refuses_the_rest)
{
    struct Case {
        json value;
        std::optional<std::array<bool, 3>> flags;
        std::string error;
    };
    Case const cases[] = {
        { { { "useRegex", true } }, std::array { false, false, true }, "" },
        { { { "caseSensitive", true }, { "wholeWord", true }, { "other", 3 } }, std::array { true, true, false }, "" },
        { json::array({ true }), std::array { true, false, false }, "" },
        { json::array(), std::array { false, false, false }, "" },
        { json::array({ true, false, true, false }), std::nullopt, "invalid length 4, expected fewer elements in array" },
        { { { "wholeWord", 1 } }, std::nullopt, "invalid type: integer `1`, expected a boolean" },
        { true, std::nullopt, "invalid type: boolean `true`, expected struct SearchOptions" },
    };
    for (auto const& c : cases) {
        auto read = read_search_options(c.value);
        if (c.flags) {
            ASSERT_TRUE(read) << c.value.dump();
            EXPECT_EQ((std::array { read->case_sensitive, read->whole_word, read->use_regex }), *c.flags) << c.value.dump();
        } else {
            ASSERT_FALSE(read) << c.value.dump();
            EXPECT_EQ(read.error().text, c.error);
        }
    }
}

TEST(SeedFileRecord, reads_objects_and_pairs_and_names_what_is_wrong)
{
    auto pair = read_seed_files(json::array({ json::array({ "main.tex", "" }), { { "relPath", "refs.bib" }, { "content", "@x" }, { "extra", 1 } } }));
    ASSERT_TRUE(pair);
    ASSERT_EQ(pair->size(), 2u);
    EXPECT_EQ(pair->at(0).rel_path, "main.tex");
    EXPECT_EQ(pair->at(0).content, "");
    EXPECT_EQ(pair->at(1).content, "@x");
    EXPECT_TRUE(read_seed_files(json::array()));

    struct Case {
        json value;
        std::string error;
    };
    Case const cases[] = {
        { json::object(), "invalid type: map, expected a sequence" },
        { json::array({ json::array({ "main.tex" }) }), "invalid length 1, expected struct SeedFile with 2 elements" },
        { json::array({ json::array({ "a", "b", "c" }) }), "invalid length 3, expected fewer elements in array" },
        { json::array({ { { "relPath", "a" } } }), "missing field `content`" },
        { json::array({ { { "relPath", 1 }, { "content", "" } } }), "invalid type: integer `1`, expected a string" },
        { json::array({ 5 }), "invalid type: integer `5`, expected struct SeedFile" },
    };
    for (auto const& c : cases) {
        auto read = read_seed_files(c.value);
        ASSERT_FALSE(read) << c.value.dump();
        EXPECT_EQ(read.error().text, c.error);
    }
}

TEST(Dispatcher, answers_unknown_and_near_miss_names_as_not_found)
{
    FakeHost host;
    ManagedState state;
    Dispatcher dispatcher(host, state, command_table(), [](auto job) { job(); });
    for (std::string name : { "Project_tree", "project_tree ", "project", "nothing_here" }) {
        std::optional<CommandReply> reply;
        dispatcher.dispatch({ name, json::object(), "main", [&](CommandReply r) { reply = std::move(r); } });
        ASSERT_TRUE(reply);
        ASSERT_TRUE(std::holds_alternative<Error>(*reply)) << name;
        EXPECT_EQ(std::get<Error>(*reply).text, "Command " + name + " not found");
    }
}

TEST(Dispatcher, table_holds_each_command_once_with_seven_synchronous_ones)
{
    std::set<std::string_view> names;
    std::set<std::string_view> sync;
    for (auto const& spec : command_table()) {
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
        if (spec.kind == CommandKind::Sync)
            sync.insert(spec.name);
    }
    EXPECT_EQ(names.size(), 38u);
    EXPECT_EQ(sync, (std::set<std::string_view> { "project_default_base_dir", "project_reveal", "project_reveal_path",
                        "project_create_file", "project_create_folder", "project_rename", "project_ssh_hosts" }));
}

TEST(Dispatcher, reports_a_state_that_was_never_registered)
{
    FakeHost host;
    ManagedState state;
    std::optional<CommandReply> reply;
    Dispatcher dispatcher(host, state, command_table(), [](auto job) { job(); });
    dispatcher.dispatch({ "host_read_dropped_file", json { { "path", "/x" } }, "main", [&](CommandReply r) { reply = std::move(r); } });
    ASSERT_TRUE(reply && std::holds_alternative<Error>(*reply));
    EXPECT_TRUE(std::get<Error>(*reply).text.starts_with("state not managed for field `dropped` on command `host_read_dropped_file`"));
}

TEST(Dispatcher, runs_a_served_command_with_its_state_on_the_async_runner)
{
    FakeHost host;
    ManagedState state;
    state.manage(std::make_shared<ProjectRoots>("/nonexistent/project-roots.json"));
    int async_jobs = 0;
    Dispatcher dispatcher(host, state, command_table(), [&](auto job) { ++async_jobs; job(); });
    // Engine-backed ones too check the root before they look for the engine.
    for (std::string command : { "project_list_versions", "project_tree" }) {
        std::optional<CommandReply> reply;
        dispatcher.dispatch({ command, json { { "root", "/not/open" } }, "main", [&](CommandReply r) { reply = std::move(r); } });
        ASSERT_TRUE(reply && std::holds_alternative<Error>(*reply)) << command;
        EXPECT_EQ(std::get<Error>(*reply).text, "project root is not open") << command;
    }
    EXPECT_EQ(async_jobs, 2);
}
