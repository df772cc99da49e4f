/*
 * Declares one argument record per command, each with a static read that turns an ArgumentReader
 * into a Result holding either the filled record or an error. The command table's with_args and
 * with_state wrappers call Args::read before any command body runs, so a body only ever sees a
 * record that was read successfully. Fields in std::optional may come back unset; the table then
 * either picks its own default or passes the unset value on to the command function. Some records
 * serve more than one command, as their trailing comments list.
 */
#pragma once
// The JSON keys of each command, read in their table order; the first failing key fails the command.
#include "commands/command_args.h"
#include "project/project_files.h"
#include "project/project_open.h"

namespace fenk {

// The project records' readers on their own, giving the reader's cause text (without the invalid-args prefix).
Result<SearchOptions> read_search_options(nlohmann::json const&);
// Produces the element type that ProjectSeedFilesArgs::files holds, with the same cause-text
// convention as the reader above.
Result<std::vector<SeedFile>> read_seed_files(nlohmann::json const&);
// Produces a plain list of strings, the shape of ProjectWatchFilesArgs::rel_paths.
Result<std::vector<std::string>> read_path_list(nlohmann::json const&);

// Its read ignores the reader and never fails, so with_state<State, NoArgs> can only fail on the
// state lookup.
struct NoArgs { // commands that read no keys
    static Result<NoArgs> read(ArgumentReader const&) { return NoArgs {}; }
};

struct AppSetUnsavedEditsArgs { // app_set_unsaved_edits
    // When unset, the table passes false to the quit guard, so an empty argument object clears the
    // unsaved flag.
    std::optional<bool> unsaved;
    static Result<AppSetUnsavedEditsArgs> read(ArgumentReader const&);
};

struct HostReadDroppedFileArgs { // host_read_dropped_file
    std::string path;
    static Result<HostReadDroppedFileArgs> read(ArgumentReader const&);
};

struct LatexCompileArgs { // latex_compile
    std::string root;
    std::string main_tex_path;
    // Handed to latex_compile still wrapped, so the default for an unset value is that function's.
    std::optional<bool> background;
    static Result<LatexCompileArgs> read(ArgumentReader const&);
};

struct ProjectReadSynctexArgs { // project_read_synctex
    std::string root;
    std::string rel_path;
    static Result<ProjectReadSynctexArgs> read(ArgumentReader const&);
};

// project_reveal resolves path through the open roots, while project_reveal_base_dir passes it to
// the host with no roots state at all.
struct ProjectRevealArgs { // project_reveal, project_reveal_base_dir
    std::string path;
    static Result<ProjectRevealArgs> read(ArgumentReader const&);
};

struct ProjectRevealPathArgs { // project_reveal_path
    std::string root;
    std::string rel_path;
    static Result<ProjectRevealPathArgs> read(ArgumentReader const&);
};

struct ProjectTreeArgs { // project_tree
    std::string root;
    static Result<ProjectTreeArgs> read(ArgumentReader const&);
};

struct ProjectReadArgs { // project_read
    std::string root;
    std::string rel_path;
    static Result<ProjectReadArgs> read(ArgumentReader const&);
};

struct ProjectWriteArgs { // project_write
    std::string root;
    std::string rel_path;
    std::string content;
    // The SHA-256 of the text the editor loaded: the write is refused when the file no longer holds it.
    std::optional<std::string> expected_sha256;
    static Result<ProjectWriteArgs> read(ArgumentReader const&);
};

struct ProjectWatchFilesArgs { // project_watch_files
    std::string root;
    std::vector<std::string> rel_paths;
    static Result<ProjectWatchFilesArgs> read(ArgumentReader const&);
};

struct ProjectWriteSessionFileArgs { // project_write_session_file
    std::string root;
    std::string rel_path;
    std::string content;
    static Result<ProjectWriteSessionFileArgs> read(ArgumentReader const&);
};

struct ProjectSearchArgs { // project_search
    std::string root;
    std::string query;
    // Passed on unresolved: project_search receives the optional itself.
    std::optional<SearchOptions> options;
    static Result<ProjectSearchArgs> read(ArgumentReader const&);
};

struct ProjectCreateFileArgs { // project_create_file
    std::string root;
    std::string parent;
    std::string name;
    static Result<ProjectCreateFileArgs> read(ArgumentReader const&);
};

struct ProjectCreateFolderArgs { // project_create_folder
    std::string root;
    std::string parent;
    std::string name;
    static Result<ProjectCreateFolderArgs> read(ArgumentReader const&);
};

struct ProjectRenameArgs { // project_rename
    std::string root;
    std::string rel_path;
    std::string new_name;
    static Result<ProjectRenameArgs> read(ArgumentReader const&);
};

struct ProjectTrashArgs { // project_trash
    std::string root;
    std::string rel_path;
    static Result<ProjectTrashArgs> read(ArgumentReader const&);
};

struct ProjectCreateArgs { // project_create
    // Both fields reach project_create unchanged, whether set or not.
    std::optional<std::string> name;
    std::optional<std::string> base_dir;
    static Result<ProjectCreateArgs> read(ArgumentReader const&);
};

struct ProjectOpenRootArgs { // project_open_root
    std::string root;
    static Result<ProjectOpenRootArgs> read(ArgumentReader const&);
};

struct ProjectSeedFilesArgs { // project_seed_files
    std::string root;
    std::vector<SeedFile> files;
    static Result<ProjectSeedFilesArgs> read(ArgumentReader const&);
};

struct ProjectListVersionsArgs { // project_list_versions
    std::string root;
    static Result<ProjectListVersionsArgs> read(ArgumentReader const&);
};

struct ProjectSaveVersionArgs { // project_save_version
    std::string root;
    std::optional<std::string> label;
    // true makes the table ask for WhenUnchanged::SaveLabel; false or unset gives
    // WhenUnchanged::Refuse.
    std::optional<bool> keep_unchanged;
    static Result<ProjectSaveVersionArgs> read(ArgumentReader const&);
};

struct ProjectVersionDiffArgs { // project_version_diff
    std::string root;
    std::string hash;
    static Result<ProjectVersionDiffArgs> read(ArgumentReader const&);
};

struct ProjectVersionFileArgs { // project_version_file
    std::string root;
    std::string hash;
    // hash names the version and path the file within it; the _before record below takes the same
    // three keys.
    std::string path;
    static Result<ProjectVersionFileArgs> read(ArgumentReader const&);
};

struct ProjectVersionFileBeforeArgs { // project_version_file_before
    std::string root;
    std::string hash;
    std::string path;
    static Result<ProjectVersionFileBeforeArgs> read(ArgumentReader const&);
};

struct ProjectRestoreVersionArgs { // project_restore_version
    std::string root;
    std::string hash;
    static Result<ProjectRestoreVersionArgs> read(ArgumentReader const&);
};

struct LibraryPickPdfsArgs { // library_pick_pdfs
    std::optional<std::string> purpose; // "import" (none) or "review"
    // Checked in the table by exact comparison, so any other text, even a different letter case,
    // is rejected with an error.
    static Result<LibraryPickPdfsArgs> read(ArgumentReader const&);
};

struct LibraryAttachPdfArgs { // library_attach_pdf
    std::string paper_id;
    static Result<LibraryAttachPdfArgs> read(ArgumentReader const&);
};

struct LibraryStorePdfArgs { // library_store_pdf
    std::string paper_id;
    std::string source_path;
    static Result<LibraryStorePdfArgs> read(ArgumentReader const&);
};

struct LibraryReadPdfArgs { // library_read_pdf
    std::string path;
    static Result<LibraryReadPdfArgs> read(ArgumentReader const&);
};

struct LibraryTranslatePdfArgs { // library_translate_pdf
    std::string path;
    std::string target_lang;
    // Signed 64-bit page values; an unset list is passed through to library_translate_pdf as is.
    std::optional<std::vector<std::int64_t>> pages;
    static Result<LibraryTranslatePdfArgs> read(ArgumentReader const&);
};

struct LibrarySaveTextFileArgs { // library_save_text_file
    // Given with content to library_save_text_file, whose empty result the table sends back as
    // JSON null.
    std::string default_name;
    std::string content;
    static Result<LibrarySaveTextFileArgs> read(ArgumentReader const&);
};

struct LibraryRemovePdfsArgs { // library_remove_pdfs
    std::string paper_id;
    static Result<LibraryRemovePdfsArgs> read(ArgumentReader const&);
};

}
