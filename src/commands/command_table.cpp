#include "commands/command_records.h"
#include "commands/dispatcher.h"
#include "dropped/dropped_paths.h"

namespace fenk {

namespace {

using Kind = CommandKind;

// Reads the command's argument record, then runs `body` with it.
template<typename Args, typename Body>
CommandBody with_args(Body body)
{
    return [body](CommandContext& context, ArgumentReader const& arguments) -> CommandReply {
        auto args = Args::read(arguments);
        if (!args)
            return args.error();
        return body(context, arguments, args.value());
    };
}

// Reads a managed state the command declares, then its argument record.
template<typename State, typename Args, typename Body>
CommandBody with_state(std::string_view field, Body body)
{
    return [field, body](CommandContext& context, ArgumentReader const& arguments) -> CommandReply {
        auto state = arguments.state<State>(field);
        if (!state)
            return state.error();
        auto args = Args::read(arguments);
        if (!args)
            return args.error();
        return body(context, *state.value(), args.value());
    };
}

CommandBody const not_built {};

}

std::vector<CommandSpec> const& command_table()
{
    static std::vector<CommandSpec> const table {
        { "engine_state", Kind::Async, not_built },
        { "engine_restart", Kind::Async, not_built },
        { "engine_connection", Kind::Async, not_built },
        { "host_read_dropped_file", Kind::Async,
            with_state<DroppedPaths, HostReadDroppedFileArgs>("dropped", [](CommandContext&, DroppedPaths& dropped, HostReadDroppedFileArgs const& args) {
                return to_reply(host_read_dropped_file(dropped, args.path));
            }) },
        { "latex_compile", Kind::Async, not_built },
        { "project_read_synctex", Kind::Async, not_built },
        { "project_default_base_dir", Kind::Sync, not_built },
        { "project_choose_base_dir", Kind::Async, not_built },
        { "project_reveal", Kind::Sync, not_built },
        { "project_reveal_path", Kind::Sync, not_built },
        { "project_tree", Kind::Async, not_built },
        { "project_read", Kind::Async, not_built },
        { "project_write", Kind::Async, not_built },
        { "project_write_session_file", Kind::Async, not_built },
        { "project_search", Kind::Async, not_built },
        { "project_create_file", Kind::Sync, not_built },
        { "project_create_folder", Kind::Sync, not_built },
        { "project_rename", Kind::Sync, not_built },
        { "project_trash", Kind::Async, not_built },
        { "project_create", Kind::Async, not_built },
        { "project_open", Kind::Async, not_built },
        { "project_open_root", Kind::Async, not_built },
        { "project_seed_files", Kind::Async, not_built },
        { "project_ssh_hosts", Kind::Sync, not_built },
        { "project_list_versions", Kind::Async, not_built },
        { "project_save_version", Kind::Async, not_built },
        { "project_version_diff", Kind::Async, not_built },
        { "project_version_file", Kind::Async, not_built },
        { "project_version_file_before", Kind::Async, not_built },
        { "project_restore_version", Kind::Async, not_built },
        { "library_pick_pdfs", Kind::Async, not_built },
        { "library_attach_pdf", Kind::Async, not_built },
        { "library_store_pdf", Kind::Async, not_built },
        { "library_read_pdf", Kind::Async, not_built },
        { "library_translate_pdf", Kind::Async, not_built },
        { "library_save_text_file", Kind::Async, not_built },
        { "library_clear_store", Kind::Async, not_built },
        { "library_remove_pdfs", Kind::Async, not_built },
    };
    return table;
}

}
