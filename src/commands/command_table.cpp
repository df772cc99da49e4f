/*
 * Builds the fixed table that pairs each command name with its run kind and a body. Each body is
 * wrapped: with_state fetches the named managed state from the reader, then reads the argument
 * record, and only then calls the command function; with_args skips the state step; plain ignores
 * the arguments entirely. Command functions return Results that to_reply or optional_reply turn
 * into a CommandReply, and optional_reply sends errors back as Error replies and empty optionals
 * as JSON null. Kind::Sync entries run on the dispatching thread, the others through the
 * Dispatcher's async runner.
 */
#include "commands/command_records.h"
#include "commands/dispatcher.h"
#include "commands/engine_commands.h"
#include "commands/latex_compile.h"
#include "dropped/dropped_paths.h"
#include "host/quit_guard.h"
#include "host/web_data.h"
#include "latex/synctex_file.h"
#include "library/library_commands.h"
#include "project/project_base_dirs.h"
#include "project/file_watch.h"
#include "project/project_entries.h"
#include "project/project_files.h"
#include "project/project_open.h"
#include "project/project_roots.h"
#include "project/trash.h"
#include "supervisor/supervisor.h"
#include "versions/version_commands.h"

namespace fenk {

namespace {

using Kind = CommandKind;

// Reads the command's argument record, then runs `body` with it.
template <typename Args, typename Body> CommandBody with_args(Body body)
{
    // The body is captured by value, so the returned closure carries its own copy into the static
    // table.
    return [body](CommandContext& context, ArgumentReader const& arguments) -> CommandReply {
        // A failed read returns its Error as the reply at once, so the body never runs on a
        // partial record.
        auto args = Args::read(arguments);
        if (!args)
            return args.error();
        // The reader is passed along beside the record; every with_args body in the table ignores
        // it.
        return body(context, arguments, args.value());
    };
}

// Reads a managed state the command declares, then its argument record.
template <typename State, typename Args, typename Body> CommandBody with_state(std::string_view field, Body body)
{
    // field is a string_view captured by value, so the text it views must outlive the table; every
    // call here passes a string literal, which does.
    return [field, body](CommandContext& context, ArgumentReader const& arguments) -> CommandReply {
        // The state is looked up before the keys are read, so when both the state and the keys are
        // bad, the reply reports the state.
        auto state = arguments.state<State>(field);
        if (!state)
            return state.error();
        auto args = Args::read(arguments);
        if (!args)
            return args.error();
        // The value is dereferenced, so the body receives the state by reference rather than the
        // wrapper the reader returned.
        return body(context, *state.value(), args.value());
    };
}

// A command without state or keys.
template <typename Body> CommandBody plain(Body body)
{
    // The reader is never touched, so keys sent to these commands are not checked at all.
    return [body](CommandContext& context, ArgumentReader const&) -> CommandReply { return body(context); };
}

// Maps a Result of an optional into a reply: an error stays an Error, an empty optional becomes
// JSON null, and a value goes through nlohmann::json's conversion for T. A command whose function
// returns an empty optional therefore replies null, not an error.
template <typename T> CommandReply optional_reply(Result<std::optional<T>> result)
{
    if (!result)
        return result.error();
    if (!result.value())
        return nlohmann::json(nullptr);
    return nlohmann::json(*result.value());
}

}

std::vector<CommandSpec> const& command_table()
{
    // A function-local static, built once on the first call with initialisation the language makes
    // thread-safe, so the returned reference stays valid for the program's life. Names must be
    // unique, since Dispatcher::find stops at the first match.
    static std::vector<CommandSpec> const table {
        { "engine_state", Kind::Async,
            with_state<Supervisor, NoArgs>("supervisor",
                [](CommandContext&, Supervisor& supervisor, NoArgs const&) -> CommandReply {
                    // The engine commands take no keys and need only the Supervisor registered
                    // under "supervisor".
                    return engine_state(supervisor);
                }) },
        { "engine_restart", Kind::Async,
            with_state<Supervisor, NoArgs>("supervisor",
                [](CommandContext&, Supervisor& supervisor, NoArgs const&) -> CommandReply {
                    return engine_restart(supervisor);
                }) },
        { "engine_connection", Kind::Async,
            with_state<Supervisor, NoArgs>("supervisor",
                [](CommandContext&, Supervisor& supervisor, NoArgs const&) -> CommandReply {
                    return engine_connection(supervisor);
                }) },
        { "host_read_dropped_file", Kind::Async,
            with_state<DroppedPaths, HostReadDroppedFileArgs>("dropped",
                [](CommandContext&, DroppedPaths& dropped, HostReadDroppedFileArgs const& args) {
                    // The dropped-path state is registered under "dropped", a different key from
                    // the project commands' "roots".
                    return to_reply(host_read_dropped_file(dropped, args.path));
                }) },
        { "latex_compile", Kind::Async,
            with_args<LatexCompileArgs>(
                [](CommandContext& c, ArgumentReader const&, LatexCompileArgs const& a) -> CommandReply {
                    // window_label comes from the invocation through the context; background is
                    // passed still optional.
                    auto compiled = latex_compile(c.host, c.window_label, a.root, a.main_tex_path, a.background);
                    if (!compiled)
                        return compiled.error();
                    // The bytes are moved out before the next line converts *compiled to JSON, so
                    // that conversion runs after the move and the PDF reaches JsonWithBytes, under
                    // the name "pdf", without a copy.
                    auto pdf = std::move(compiled->pdf);
                    return JsonWithBytes { nlohmann::ordered_json(*compiled), "pdf", std::move(pdf) };
                }) },
        { "project_read_synctex", Kind::Async,
            with_state<ProjectRoots, ProjectReadSynctexArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectReadSynctexArgs const& a) -> CommandReply {
                    // The data directory comes from the host's paths; an empty result replies null
                    // through optional_reply.
                    return optional_reply(project_read_synctex(roots, c.host.paths().data_dir, a.root, a.rel_path));
                }) },
        { "project_default_base_dir", Kind::Sync,
            plain([](CommandContext& c) { return to_reply(project_default_base_dir(c.host)); }) },
        { "project_choose_base_dir", Kind::Async,
            plain([](CommandContext& c) { return to_reply(project_choose_base_dir(c.host)); }) },
        { "project_reveal", Kind::Sync,
            with_state<ProjectRoots, ProjectRevealArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectRevealArgs const& a) -> CommandReply {
                    return to_reply(project_reveal(roots, c.host, a.path));
                }) },
        { "project_reveal_base_dir", Kind::Sync,
            with_args<ProjectRevealArgs>(
                [](CommandContext& c, ArgumentReader const&, ProjectRevealArgs const& a) -> CommandReply {
                    return to_reply(project_reveal_base_dir(c.host, a.path));
                }) },
        { "project_reveal_path", Kind::Sync,
            with_state<ProjectRoots, ProjectRevealPathArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectRevealPathArgs const& a) -> CommandReply {
                    return to_reply(project_reveal_path(roots, c.host, a.root, a.rel_path));
                }) },
        { "project_tree", Kind::Async,
            with_state<ProjectRoots, ProjectTreeArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectTreeArgs const& a) -> CommandReply {
                    // These commands declare only "roots"; the Supervisor is fetched straight from
                    // the managed state, outside the wrapper's lookup, and handed to engine_call.
                    return to_reply(project_tree(roots, engine_call(c.state.get<Supervisor>()), a.root));
                }) },
        { "project_read", Kind::Async,
            with_state<ProjectRoots, ProjectReadArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectReadArgs const& a) -> CommandReply {
                    return to_reply(project_read(roots, engine_call(c.state.get<Supervisor>()), a.root, a.rel_path));
                }) },
        { "project_write", Kind::Async,
            with_state<ProjectRoots, ProjectWriteArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectWriteArgs const& a) -> CommandReply {
                    return to_reply(project_write(roots, c.host, engine_call(c.state.get<Supervisor>()), a.root,
                        a.rel_path, a.content, a.expected_sha256));
                }) },
        // The files the workspace shows, so another program's change to one reaches it as "project:changed".
        { "project_watch_files", Kind::Async,
            with_state<ProjectRoots, ProjectWatchFilesArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectWatchFilesArgs const& a) -> CommandReply {
                    // The root must already be open; otherwise its error is the reply and nothing
                    // is watched.
                    auto folder = require_open_root(roots, a.root);
                    if (!folder)
                        return folder.error();
                    // The result is tested for absence, so the file watch is optional state,
                    // unlike the states named in with_state, which fail the command when missing.
                    auto watch = c.state.get<FileWatch>();
                    if (!watch)
                        return nlohmann::json(nullptr); // No watch on this system: the focus checks remain.
                    // An error from watch becomes the reply; success, like the no-watch case,
                    // replies null.
                    if (auto watched = watch->watch(a.root, *folder, a.rel_paths); !watched)
                        return watched.error();
                    return nlohmann::json(nullptr);
                }) },
        { "project_write_session_file", Kind::Async,
            with_state<ProjectRoots, ProjectWriteSessionFileArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectWriteSessionFileArgs const& a) -> CommandReply {
                    return to_reply(project_write_session_file(
                        roots, c.host, engine_call(c.state.get<Supervisor>()), a.root, a.rel_path, a.content));
                }) },
        { "project_search", Kind::Async,
            with_state<ProjectRoots, ProjectSearchArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectSearchArgs const& a) -> CommandReply {
                    return to_reply(
                        project_search(roots, engine_call(c.state.get<Supervisor>()), a.root, a.query, a.options));
                }) },
        { "project_create_file", Kind::Sync,
            with_state<ProjectRoots, ProjectCreateFileArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectCreateFileArgs const& a) -> CommandReply {
                    // Sync, so dispatch runs it on the calling thread before returning; the same
                    // holds for folder creation and rename below.
                    return to_reply(project_create_file(roots, c.host, a.root, a.parent, a.name));
                }) },
        { "project_create_folder", Kind::Sync,
            with_state<ProjectRoots, ProjectCreateFolderArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectCreateFolderArgs const& a) -> CommandReply {
                    return to_reply(project_create_folder(roots, c.host, a.root, a.parent, a.name));
                }) },
        { "project_rename", Kind::Sync,
            with_state<ProjectRoots, ProjectRenameArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectRenameArgs const& a) -> CommandReply {
                    return to_reply(project_rename(roots, c.host, a.root, a.rel_path, a.new_name));
                }) },
        { "project_trash", Kind::Async,
            with_state<ProjectRoots, ProjectTrashArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectTrashArgs const& a) -> CommandReply {
                    return to_reply(project_trash(roots, c.host, a.root, a.rel_path));
                }) },
        { "project_create", Kind::Async,
            with_state<ProjectRoots, ProjectCreateArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectCreateArgs const& a) -> CommandReply {
                    // project_create, project_open and project_open_root pass engine_authorizer
                    // where the file commands pass engine_call.
                    return to_reply(project_create(
                        roots, c.host, engine_authorizer(c.state.get<Supervisor>()), a.name, a.base_dir));
                }) },
        { "project_open", Kind::Async,
            with_state<ProjectRoots, NoArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, NoArgs const&) -> CommandReply {
                    return to_reply(project_open(roots, c.host, engine_authorizer(c.state.get<Supervisor>())));
                }) },
        { "project_open_root", Kind::Async,
            with_state<ProjectRoots, ProjectOpenRootArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectOpenRootArgs const& a) -> CommandReply {
                    return to_reply(
                        project_open_root(roots, c.host, engine_authorizer(c.state.get<Supervisor>()), a.root));
                }) },
        { "project_seed_files", Kind::Async,
            with_state<ProjectRoots, ProjectSeedFilesArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectSeedFilesArgs const& a) -> CommandReply {
                    return to_reply(project_seed_files(roots, c.host, a.root, a.files));
                }) },
        // In the page's order, so on the main thread.
        { "app_set_unsaved_edits", Kind::Sync,
            with_state<QuitGuard, AppSetUnsavedEditsArgs>("guard",
                [](CommandContext&, QuitGuard& guard, AppSetUnsavedEditsArgs const& a) -> CommandReply {
                    // An unset value counts as false, so the guard's unsaved flag is cleared.
                    guard.set_unsaved(a.unsaved.value_or(false));
                    return nlohmann::json(nullptr);
                }) },
        // The page's quit key reached it: the quit is the page's unless the shell stopped waiting for it.
        { "app_take_quit", Kind::Sync,
            with_state<QuitGuard, NoArgs>("guard",
                [](CommandContext&, QuitGuard& guard, NoArgs const&) -> CommandReply {
                    // The reply is whatever claim_quit returns, converted to JSON.
                    return nlohmann::json(guard.claim_quit());
                }) },
        { "app_clear_web_data", Kind::Async,
            plain([](CommandContext& c) { return to_reply(clear_web_data(c.host)); }) },
        { "project_ssh_hosts", Kind::Sync,
            plain([](CommandContext&) { return CommandReply(nlohmann::json(project_ssh_hosts())); }) },
        { "project_forget_roots", Kind::Async,
            with_state<ProjectRoots, NoArgs>("roots",
                [](CommandContext&, ProjectRoots& roots, NoArgs const&) { return to_reply(roots.forget_all()); }) },
        { "project_list_versions", Kind::Async,
            with_state<ProjectRoots, ProjectListVersionsArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectListVersionsArgs const& a) {
                    // Each version command checks its root through the "roots" state and takes the
                    // host; none of them uses the Supervisor.
                    return to_reply(project_list_versions(roots, c.host, a.root));
                }) },
        { "project_save_version", Kind::Async,
            with_state<ProjectRoots, ProjectSaveVersionArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectSaveVersionArgs const& a) {
                    // For example, {"keep_unchanged": true} gives SaveLabel, while false or a
                    // missing key gives Refuse.
                    auto const unchanged = a.keep_unchanged.value_or(false) ? WhenUnchanged::SaveLabel
                                                                            : WhenUnchanged::Refuse;
                    return to_reply(project_save_version(roots, c.host, a.root, a.label, {}, unchanged));
                }) },
        { "project_version_diff", Kind::Async,
            with_state<ProjectRoots, ProjectVersionDiffArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectVersionDiffArgs const& a) {
                    return to_reply(project_version_diff(roots, c.host, a.root, a.hash));
                }) },
        { "project_version_file", Kind::Async,
            with_state<ProjectRoots, ProjectVersionFileArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectVersionFileArgs const& a) {
                    return to_reply(project_version_file(roots, c.host, a.root, a.hash, a.path));
                }) },
        { "project_version_file_before", Kind::Async,
            with_state<ProjectRoots, ProjectVersionFileBeforeArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectVersionFileBeforeArgs const& a) {
                    return to_reply(project_version_file_before(roots, c.host, a.root, a.hash, a.path));
                }) },
        { "project_restore_version", Kind::Async,
            with_state<ProjectRoots, ProjectRestoreVersionArgs>("roots",
                [](CommandContext& c, ProjectRoots& roots, ProjectRestoreVersionArgs const& a) {
                    return to_reply(project_restore_version(roots, c.host, a.root, a.hash));
                }) },
        { "library_pick_pdfs", Kind::Async,
            with_args<LibraryPickPdfsArgs>(
                [](CommandContext& c, ArgumentReader const&, LibraryPickPdfsArgs const& a) -> CommandReply {
                    // A missing purpose means "import". The comparison is exact, so "review" picks
                    // PdfPick::Review, "import" picks PdfPick::Import, and "Review" fails with the
                    // unknown-purpose error.
                    auto const purpose = a.purpose.value_or("import");
                    if (purpose != "import" && purpose != "review")
                        return Error { "unknown purpose for picking PDFs: " + purpose };
                    return to_reply(
                        library_pick_pdfs(c.host, purpose == "review" ? PdfPick::Review : PdfPick::Import));
                }) },
        { "library_pick_import_files", Kind::Async,
            plain([](CommandContext& c) { return to_reply(library_pick_import_files(c.host)); }) },
        { "library_attach_pdf", Kind::Async,
            with_args<LibraryAttachPdfArgs>([](CommandContext& c, ArgumentReader const&,
                                                LibraryAttachPdfArgs const& a) -> CommandReply {
                // Through optional_reply, so an empty attach result replies JSON null rather than
                // an error.
                return optional_reply(library_attach_pdf(c.host, engine_call(c.state.get<Supervisor>()), a.paper_id));
            }) },
        { "library_store_pdf", Kind::Async,
            with_args<LibraryStorePdfArgs>(
                [](CommandContext& c, ArgumentReader const&, LibraryStorePdfArgs const& a) -> CommandReply {
                    return to_reply(
                        library_store_pdf(c.host, engine_call(c.state.get<Supervisor>()), a.paper_id, a.source_path));
                }) },
        { "library_read_pdf", Kind::Async,
            with_args<LibraryReadPdfArgs>([](CommandContext& c, ArgumentReader const&, LibraryReadPdfArgs const& a)
                                              -> CommandReply { return to_reply(library_read_pdf(c.host, a.path)); }) },
        { "library_translate_pdf", Kind::Async,
            with_args<LibraryTranslatePdfArgs>(
                [](CommandContext& c, ArgumentReader const&, LibraryTranslatePdfArgs const& a) -> CommandReply {
                    return to_reply(library_translate_pdf(
                        c.host, engine_call(c.state.get<Supervisor>()), a.path, a.target_lang, a.pages));
                }) },
        { "library_save_text_file", Kind::Async,
            with_args<LibrarySaveTextFileArgs>(
                [](CommandContext& c, ArgumentReader const&, LibrarySaveTextFileArgs const& a) -> CommandReply {
                    // An empty result from the save replies JSON null through optional_reply.
                    return optional_reply(library_save_text_file(c.host, a.default_name, a.content));
                }) },
        { "library_clear_store", Kind::Async,
            plain([](CommandContext& c) { return to_reply(library_clear_store(c.host)); }) },
        { "library_remove_pdfs", Kind::Async,
            with_args<LibraryRemovePdfsArgs>(
                [](CommandContext& c, ArgumentReader const&, LibraryRemovePdfsArgs const& a) -> CommandReply {
                    return to_reply(library_remove_pdfs(c.host, a.paper_id));
                }) },
    };
    // The same object on every call, since the static is built only once.
    return table;
}

}
