/*
 * Checks how command records turn the renderer's JSON arguments into typed values or into the
 * exact error texts the renderer shows, and then how the dispatcher routes commands by name. The
 * `failure` helper runs one record reader over an empty ManagedState and folds the result into one
 * string, so each table row compares a single text. Table rows cover the first failing key, wrong
 * types, null, raw bytes, NUL inside paths, and the shape rules of search options and seed files.
 * In the dispatcher tests, the runner lambda runs each job at once, so the reply can be checked as
 * soon as dispatch returns.
 */
#include "commands/command_records.h"
#include "commands/dispatcher.h"
#include "host/fake/fake_host.h"
#include "project/project_roots.h"
#include <gtest/gtest.h>
#include <set>

using namespace fenk;
using nlohmann::json;

namespace {

// Returns "(read)" on success and the full prefixed error text otherwise. Success and failure can
// then share one EXPECT_EQ. The state is empty because the record readers here only read keys.
template <typename Args> std::string failure(std::string_view command, CommandArguments const& arguments)
{
    ManagedState state;
    auto read = Args::read(ArgumentReader(command, arguments, state));
    return read ? std::string("(read)") : read.error().text;
}

}

// Each row expects the text of the first failure: a prefix naming the key and the command, then
// the cause. A null payload (json()) behaves like an object that lacks the key, so it gets the
// missing-key text.
TEST(CommandArguments, report_the_first_failing_key_with_its_command)
{
    struct Case {
        std::string_view name;
        std::string got;
        std::string expected;
    };
    // Any bytes payload fails on the first key lookup, so two bytes are enough.
    Bytes const bytes { 1, 2 };
    // In "keys read in order", `content` also has the wrong type, but ProjectWriteArgs reads
    // `root` first, so the missing-key error for `root` wins. The page value 18446744073709551615
    // is 2^64 − 1, above the largest i64, so it fails as an integer of the wrong type instead of
    // wrapping to a negative value.
    Case const cases[] = {
        { "missing key", failure<ProjectTreeArgs>("project_tree", json::object()),
            "invalid args `root` for command `project_tree`: command project_tree missing required key root" },
        { "no object at all", failure<ProjectTreeArgs>("project_tree", json()),
            "invalid args `root` for command `project_tree`: command project_tree missing required key root" },
        { "number for a text", failure<ProjectReadArgs>("project_read", json { { "root", "/r" }, { "relPath", 5 } }),
            "invalid args `relPath` for command `project_read`: invalid type: integer `5`, expected a string" },
        { "null for a required text",
            failure<HostReadDroppedFileArgs>("host_read_dropped_file", json { { "path", nullptr } }),
            "invalid args `path` for command `host_read_dropped_file`: invalid type: null, expected a string" },
        { "keys read in order", failure<ProjectWriteArgs>("project_write", json { { "content", 1 } }),
            "invalid args `root` for command `project_write`: command project_write missing required key root" },
        { "raw bytes payload", failure<LibraryReadPdfArgs>("library_read_pdf", bytes),
            "invalid args `path` for command `library_read_pdf`: command library_read_pdf expected a value for key "
            "path but the IPC call used a bytes payload" },
        { "text for a flag",
            failure<LatexCompileArgs>(
                "latex_compile", json { { "root", "/r" }, { "mainTexPath", "a.tex" }, { "background", "yes" } }),
            "invalid args `background` for command `latex_compile`: invalid type: string \"yes\", expected a boolean" },
        { "search options of a wrong type",
            failure<ProjectSearchArgs>(
                "project_search", json { { "root", "/r" }, { "query", "q" }, { "options", "x" } }),
            "invalid args `options` for command `project_search`: invalid type: string \"x\", expected struct "
            "SearchOptions" },
        { "page past the signed range",
            failure<LibraryTranslatePdfArgs>("library_translate_pdf",
                json { { "path", "/p" }, { "targetLang", "ko" }, { "pages", { 18446744073709551615ULL } } }),
            "invalid args `pages` for command `library_translate_pdf`: invalid type: integer `18446744073709551615`, "
            "expected i64" },
        { "fraction as a page",
            failure<LibraryTranslatePdfArgs>(
                "library_translate_pdf", json { { "path", "/p" }, { "targetLang", "ko" }, { "pages", { 1.5 } } }),
            "invalid args `pages` for command `library_translate_pdf`: invalid type: floating point `1.5`, expected "
            "i64" },
        { "seed files missing", failure<ProjectSeedFilesArgs>("project_seed_files", json { { "root", "/r" } }),
            "invalid args `files` for command `project_seed_files`: command project_seed_files missing required key "
            "files" },
    };
    // The row name is streamed on failure so the broken row can be found.
    for (auto const& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

// One argument object holds a valid value for every key that any record reads, so every record
// must succeed on it. Each required text key is then broken in one way at a time, and the result
// must be exactly that key's prefix plus the expected cause.
TEST(CommandArguments, every_record_reads_good_arguments_and_names_each_bad_required_key)
{
    // Readers ignore keys they do not ask for, so this single object serves all records. `parent`
    // is an empty text and still reads, because an empty string holds no NUL. `files` uses the
    // two-element pair form.
    json const good { { "path", "/p" }, { "root", "/r" }, { "mainTexPath", "m.tex" }, { "background", true },
        { "relPath", "a.tex" }, { "content", "c" }, { "query", "q" }, { "options", { { "useRegex", true } } },
        { "parent", "" }, { "name", "n" }, { "newName", "b.tex" }, { "baseDir", "/b" },
        { "files", json::array({ json::array({ "a.tex", "" }) }) }, { "label", "L" }, { "hash", "abc" },
        { "paperId", "p1" }, { "sourcePath", "/s.pdf" }, { "targetLang", "ko" }, { "pages", { 1, 2 } },
        { "defaultName", "x.bib" } };
    // These are the keys read through path_field, and only they get the extra NUL case added
    // below.
    std::set<std::string_view> const path_keys { "path", "root", "mainTexPath", "relPath", "parent", "name", "newName",
        "sourcePath", "defaultName" };
    using Reader = std::string (*)(std::string_view, CommandArguments const&);
    struct Record {
        std::string_view command;
        Reader read;
        std::vector<std::string_view> required_texts;
    };
    // project_reveal and project_reveal_base_dir share ProjectRevealArgs; only the command name in
    // the text differs. project_create lists no required texts because both of its keys are
    // optional. project_seed_files lists only `root`, since `files` is a sequence and not a text.
    Record const records[] = {
        { "host_read_dropped_file", failure<HostReadDroppedFileArgs>, { "path" } },
        { "latex_compile", failure<LatexCompileArgs>, { "root", "mainTexPath" } },
        { "project_read_synctex", failure<ProjectReadSynctexArgs>, { "root", "relPath" } },
        { "project_reveal", failure<ProjectRevealArgs>, { "path" } },
        { "project_reveal_base_dir", failure<ProjectRevealArgs>, { "path" } },
        { "project_reveal_path", failure<ProjectRevealPathArgs>, { "root", "relPath" } },
        { "project_tree", failure<ProjectTreeArgs>, { "root" } },
        { "project_read", failure<ProjectReadArgs>, { "root", "relPath" } },
        { "project_write", failure<ProjectWriteArgs>, { "root", "relPath", "content" } },
        { "project_write_session_file", failure<ProjectWriteSessionFileArgs>, { "root", "relPath", "content" } },
        { "project_search", failure<ProjectSearchArgs>, { "root", "query" } },
        { "project_create_file", failure<ProjectCreateFileArgs>, { "root", "parent", "name" } },
        { "project_create_folder", failure<ProjectCreateFolderArgs>, { "root", "parent", "name" } },
        { "project_rename", failure<ProjectRenameArgs>, { "root", "relPath", "newName" } },
        { "project_trash", failure<ProjectTrashArgs>, { "root", "relPath" } },
        { "project_create", failure<ProjectCreateArgs>, {} },
        { "project_open_root", failure<ProjectOpenRootArgs>, { "root" } },
        { "project_seed_files", failure<ProjectSeedFilesArgs>, { "root" } },
        { "project_list_versions", failure<ProjectListVersionsArgs>, { "root" } },
        { "project_save_version", failure<ProjectSaveVersionArgs>, { "root" } },
        { "project_version_diff", failure<ProjectVersionDiffArgs>, { "root", "hash" } },
        { "project_version_file", failure<ProjectVersionFileArgs>, { "root", "hash", "path" } },
        { "project_version_file_before", failure<ProjectVersionFileBeforeArgs>, { "root", "hash", "path" } },
        { "project_restore_version", failure<ProjectRestoreVersionArgs>, { "root", "hash" } },
        { "library_attach_pdf", failure<LibraryAttachPdfArgs>, { "paperId" } },
        { "library_store_pdf", failure<LibraryStorePdfArgs>, { "paperId", "sourcePath" } },
        { "library_read_pdf", failure<LibraryReadPdfArgs>, { "path" } },
        { "library_translate_pdf", failure<LibraryTranslatePdfArgs>, { "path", "targetLang" } },
        { "library_save_text_file", failure<LibrarySaveTextFileArgs>, { "defaultName", "content" } },
        { "library_remove_pdfs", failure<LibraryRemovePdfsArgs>, { "paperId" } },
    };
    for (auto const& record : records) {
        // Every record must first read the good object, so any later failure can only come from
        // the one changed key.
        EXPECT_EQ(record.read(record.command, good), "(read)") << record.command;
        std::string const command(record.command);
        for (auto key : record.required_texts) {
            // The expected text is this prefix followed by the cause of each bad value.
            std::string const prefix = "invalid args `" + std::string(key) + "` for command `" + command + "`: ";
            struct Bad {
                std::optional<json> value;
                std::string cause;
            }; // No value: the key is left out.
            // Four ways to break a required text: leave it out, give a number, give null, or give
            // an empty array, which is reported as "sequence". A required key does not treat null
            // as absent, unlike an optional key.
            std::vector<Bad> bad {
                { std::nullopt, "command " + command + " missing required key " + std::string(key) },
                { 5, "invalid type: integer `5`, expected a string" },
                { nullptr, "invalid type: null, expected a string" },
                { json::array(), "invalid type: sequence, expected a string" },
            };
            // The system would cut a path at the NUL: "main.tex\0.bak" would name main.tex.
            if (path_keys.contains(key))
                bad.push_back({ std::string("main.tex\0.bak", 13), "path must not contain U+0000" });
            for (auto const& b : bad) {
                // Each bad value starts from a fresh copy of the good object, so only this one key
                // differs.
                auto arguments = good;
                if (b.value)
                    arguments[std::string(key)] = *b.value;
                else
                    arguments.erase(std::string(key));
                EXPECT_EQ(record.read(record.command, arguments), prefix + b.cause) << command << " " << key;
            }
        }
    }

    // Optional and structured keys: a wrong type names the key; the values read are the ones given.
    struct Case {
        std::string got;
        std::string expected;
    };
    // Copies the good object and replaces one key, so a failure can only come from that key.
    auto with = [&](std::string const& key, json value) {
        auto arguments = good;
        arguments[key] = std::move(value);
        return arguments;
    };
    // `label` and `baseDir` are optional, yet a present value of the wrong type still fails
    // instead of reading as none. The `baseDir` NUL row shows that the path check also applies to
    // optional paths. `files` and `pages` are refused as a whole value that is not "a sequence".
    Case const cases[] = {
        { failure<ProjectSaveVersionArgs>("project_save_version", with("label", 5)),
            "invalid args `label` for command `project_save_version`: invalid type: integer `5`, expected a string" },
        { failure<ProjectCreateArgs>("project_create", with("baseDir", false)),
            "invalid args `baseDir` for command `project_create`: invalid type: boolean `false`, expected a string" },
        { failure<ProjectCreateArgs>("project_create", with("baseDir", std::string("/home\0/../etc", 13))),
            "invalid args `baseDir` for command `project_create`: path must not contain U+0000" },
        { failure<ProjectSeedFilesArgs>("project_seed_files", with("files", nullptr)),
            "invalid args `files` for command `project_seed_files`: invalid type: null, expected a sequence" },
        { failure<LibraryTranslatePdfArgs>("library_translate_pdf", with("pages", "1-3")),
            "invalid args `pages` for command `library_translate_pdf`: invalid type: string \"1-3\", expected a "
            "sequence" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.got, c.expected);
    ManagedState state;
    // The options object sets only useRegex, so case_sensitive keeps its false default.
    auto search = ProjectSearchArgs::read(ArgumentReader("project_search", good, state));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->query, "q");
    EXPECT_TRUE(search->options && search->options->use_regex && !search->options->case_sensitive);
    // The pair ["a.tex", ""] becomes one seed file with rel_path "a.tex".
    auto seed = ProjectSeedFilesArgs::read(ArgumentReader("project_seed_files", good, state));
    ASSERT_TRUE(seed);
    ASSERT_EQ(seed->files.size(), 1u);
    EXPECT_EQ(seed->files[0].rel_path, "a.tex");
}

// An optional key that is absent or null reads as none rather than failing, and keys a record does
// not ask for play no part.
TEST(CommandArguments, optional_keys_absent_or_null_read_as_none_and_extra_keys_are_ignored)
{
    ManagedState state;
    // ProjectCreateArgs reads only `name` and `baseDir`, so `rel_path` with a number and `unknown`
    // with an array are both ignored.
    json const arguments { { "name", nullptr }, { "rel_path", 7 }, { "unknown", { 1, 2 } } };
    auto create = ProjectCreateArgs::read(ArgumentReader("project_create", arguments, state));
    ASSERT_TRUE(create);
    EXPECT_FALSE(create->name);
    EXPECT_FALSE(create->base_dir);

    // `background` is left out here, so it reads as none and the optional tests false.
    auto compile = LatexCompileArgs::read(
        ArgumentReader("latex_compile", json { { "root", "/r" }, { "mainTexPath", "m.tex" } }, state));
    ASSERT_TRUE(compile);
    EXPECT_FALSE(compile->background);

    // Page numbers pass through exactly as given. Zero, −1 and 4294967296 (2^32) all read, because
    // filtering is left to the command.
    auto pages = LibraryTranslatePdfArgs::read(ArgumentReader("library_translate_pdf",
        json { { "path", "/p" }, { "targetLang", "ko" }, { "pages", { 0, -1, 4294967296LL } } }, state));
    ASSERT_TRUE(pages);
    EXPECT_EQ(*pages->pages, (std::vector<std::int64_t> { 0, -1, 4294967296LL }));
}

// SearchOptions arrive either as an object keyed by flag name or as an array of at most three
// booleans taken by position.
TEST(SearchOptionsRecord, reads_objects_arrays_and_refuses_the_rest)
{
    struct Case {
        json value;
        // The flags are in the order case_sensitive, whole_word, use_regex; nullopt means the read
        // must fail with `error`.
        std::optional<std::array<bool, 3>> flags;
        std::string error;
    };
    // [true] sets only caseSensitive, the first position. An object with an unknown `other` key
    // still reads. Four elements are one too many.
    Case const cases[] = {
        { { { "useRegex", true } }, std::array { false, false, true }, "" },
        { { { "caseSensitive", true }, { "wholeWord", true }, { "other", 3 } }, std::array { true, true, false }, "" },
        { json::array({ true }), std::array { true, false, false }, "" },
        { json::array(), std::array { false, false, false }, "" },
        { json::array({ true, false, true, false }), std::nullopt,
            "invalid length 4, expected fewer elements in array" },
        { { { "wholeWord", 1 } }, std::nullopt, "invalid type: integer `1`, expected a boolean" },
        { true, std::nullopt, "invalid type: boolean `true`, expected struct SearchOptions" },
    };
    for (auto const& c : cases) {
        auto read = read_search_options(c.value);
        if (c.flags) {
            ASSERT_TRUE(read) << c.value.dump();
            EXPECT_EQ((std::array { read->case_sensitive, read->whole_word, read->use_regex }), *c.flags)
                << c.value.dump();
        } else {
            ASSERT_FALSE(read) << c.value.dump();
            EXPECT_EQ(read.error().text, c.error);
        }
    }
}

// Seed files can be objects with relPath and content or two-element [relPath, content] arrays, and
// one list may mix both forms. Extra object keys are ignored.
TEST(SeedFileRecord, reads_objects_and_pairs_and_names_what_is_wrong)
{
    auto pair = read_seed_files(json::array(
        { json::array({ "main.tex", "" }), { { "relPath", "refs.bib" }, { "content", "@x" }, { "extra", 1 } } }));
    ASSERT_TRUE(pair);
    ASSERT_EQ(pair->size(), 2u);
    EXPECT_EQ(pair->at(0).rel_path, "main.tex");
    EXPECT_EQ(pair->at(0).content, "");
    EXPECT_EQ(pair->at(1).content, "@x");
    // An empty list is a valid, empty result.
    EXPECT_TRUE(read_seed_files(json::array()));

    struct Case {
        json value;
        std::string error;
    };
    // A one-element pair gets the "struct SeedFile with 2 elements" text while three elements get
    // "fewer elements in array", because read_seed_files checks short and long arrays separately.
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

// Name lookup is exact: a different case, a trailing space, or a prefix of a real name all get the
// not-found reply.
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

// The table must hold 45 distinct names, and exactly these ten must be Sync.
TEST(Dispatcher, table_holds_each_command_once_with_ten_synchronous_ones)
{
    std::set<std::string_view> names;
    std::set<std::string_view> sync;
    for (auto const& spec : command_table()) {
        // insert().second is false when the name is already in the set, which flags a duplicate
        // table entry.
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
        if (spec.kind == CommandKind::Sync)
            sync.insert(spec.name);
    }
    EXPECT_EQ(names.size(), 45u);
    EXPECT_EQ(sync,
        (std::set<std::string_view> { "app_set_unsaved_edits", "app_take_quit", "project_default_base_dir",
            "project_reveal", "project_reveal_base_dir", "project_reveal_path", "project_create_file",
            "project_create_folder", "project_rename", "project_ssh_hosts" }));
}

// host_read_dropped_file asks for the state behind its `dropped` parameter. With nothing managed,
// the reply is the error from ArgumentReader::state. Only the prefix is compared, because the text
// goes on with a hint.
TEST(Dispatcher, reports_a_state_that_was_never_registered)
{
    FakeHost host;
    ManagedState state;
    std::optional<CommandReply> reply;
    Dispatcher dispatcher(host, state, command_table(), [](auto job) { job(); });
    dispatcher.dispatch(
        { "host_read_dropped_file", json { { "path", "/x" } }, "main", [&](CommandReply r) { reply = std::move(r); } });
    ASSERT_TRUE(reply && std::holds_alternative<Error>(*reply));
    EXPECT_TRUE(std::get<Error>(*reply).text.starts_with(
        "state not managed for field `dropped` on command `host_read_dropped_file`"));
}

// With ProjectRoots managed but no root opened, both commands fail on the root check. Each passes
// through the async runner once, so the counter ends at 2.
TEST(Dispatcher, runs_a_served_command_with_its_state_on_the_async_runner)
{
    FakeHost host;
    ManagedState state;
    // A roots file path that does not exist still gives a usable ProjectRoots with no root open.
    state.manage(std::make_shared<ProjectRoots>("/nonexistent/project-roots.json"));
    int async_jobs = 0;
    Dispatcher dispatcher(host, state, command_table(), [&](auto job) {
        ++async_jobs;
        job();
    });
    // Engine-backed ones too check the root before they look for the engine.
    for (std::string command : { "project_list_versions", "project_tree" }) {
        std::optional<CommandReply> reply;
        dispatcher.dispatch(
            { command, json { { "root", "/not/open" } }, "main", [&](CommandReply r) { reply = std::move(r); } });
        ASSERT_TRUE(reply && std::holds_alternative<Error>(*reply)) << command;
        EXPECT_EQ(std::get<Error>(*reply).text, "project root is not open") << command;
    }
    EXPECT_EQ(async_jobs, 2);
}
