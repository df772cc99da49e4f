/*
 * Turns the renderer's argument object into each command's typed record. Each Args::read lists its
 * keys as field or path_field entries, and read_record reads them in that order and stops at the
 * first key that fails. For each key, the member's type selects a read_value overload, or
 * read_path when the field names a path and a path overload exists for that type. The structured
 * readers read_search_options, read_seed_files and read_path_list check a single JSON value and
 * return only the cause; ArgumentReader::required and ArgumentReader::optional add the
 * key-and-command prefix.
 */
#include "commands/command_records.h"
#include <type_traits>

namespace fenk {

// Object form looks each flag up by name; array form fills flags by position. Entries that are
// missing keep the SearchOptions defaults. For example, [true, false] sets caseSensitive to true
// and wholeWord to false, and leaves useRegex as constructed.
Result<SearchOptions> read_search_options(nlohmann::json const& value)
{
    SearchOptions options;
    // fields and names share an index, so array position i and the object key names[i] fill the
    // same member. Reordering one array without the other changes what the array form means.
    bool* const fields[] = { &options.case_sensitive, &options.whole_word, &options.use_regex };
    char const* const names[] = { "caseSensitive", "wholeWord", "useRegex" };
    if (value.is_object()) {
        for (int i = 0; i < 3; ++i) {
            // Only these three names are looked up; any other key in the object is skipped.
            auto it = value.find(names[i]);
            if (it == value.end())
                continue;
            // A value that is not a boolean fails the whole read with read_flag's cause, e.g.
            // "invalid type: integer `1`, expected a boolean".
            auto flag = read_flag(*it);
            if (!flag)
                return flag.error();
            *fields[i] = flag.value();
        }
        return options;
    }
    if (value.is_array()) {
        // Past three entries there is no member left to fill. Fewer entries leave the remaining
        // flags at their defaults, so an empty array is valid.
        if (value.size() > 3)
            return invalid_length(value.size(), "fewer elements in array");
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto flag = read_flag(value[i]);
            if (!flag)
                return flag.error();
            *fields[i] = flag.value();
        }
        return options;
    }
    // Any other JSON kind, such as a boolean, number, string or null, is a wrong type.
    return invalid_type(value, "struct SearchOptions");
}

// The first bad element fails the whole list, and its cause carries no index.
Result<std::vector<SeedFile>> read_seed_files(nlohmann::json const& value)
{
    if (!value.is_array())
        return invalid_type(value, "a sequence");
    std::vector<SeedFile> files;
    // Reserves at most 21845 entries; a longer list grows as elements are pushed.
    files.reserve(std::min<std::size_t>(value.size(), 21845));
    for (auto const& element : value) {
        SeedFile file;
        if (element.is_object()) {
            // In object form both keys are required and other keys are ignored. A missing key
            // names itself, e.g. "missing field `content`".
            for (auto [name, target] :
                { std::pair { "relPath", &file.rel_path }, std::pair { "content", &file.content } }) {
                auto it = element.find(name);
                if (it == element.end())
                    return Error { std::string("missing field `") + name + "`" };
                auto text = read_text(*it);
                if (!text)
                    return text.error();
                *target = std::move(text.value());
            }
        } else if (element.is_array()) {
            // Short and long arrays get different texts: [x] gives "invalid length 1, expected
            // struct SeedFile with 2 elements", while [a, b, c] gives "invalid length 3, expected
            // fewer elements in array".
            if (element.size() < 2)
                return invalid_length(element.size(), "struct SeedFile with 2 elements");
            if (element.size() > 2)
                return invalid_length(element.size(), "fewer elements in array");
            // Position 0 is the path and position 1 the content, and each must be a string.
            auto path = read_text(element[0]);
            if (!path)
                return path.error();
            auto content = read_text(element[1]);
            if (!content)
                return content.error();
            file = { std::move(path.value()), std::move(content.value()) };
        } else {
            return invalid_type(element, "struct SeedFile");
        }
        files.push_back(std::move(file));
    }
    return files;
}

// A list of texts naming files; a NUL is refused, as the system would cut the path there.
Result<std::vector<std::string>> read_path_list(nlohmann::json const& value)
{
    // Must be an array of strings. A NUL in any element fails the whole list.
    if (!value.is_array())
        return invalid_type(value, "a sequence");
    std::vector<std::string> paths;
    // Reserves at most 4096 entries; a longer list grows as elements are pushed.
    paths.reserve(std::min<std::size_t>(value.size(), 4096));
    for (auto const& element : value) {
        auto text = read_text(element);
        if (!text)
            return text.error();
        if (text->find('\0') != std::string::npos)
            return Error { "path must not contain U+0000" };
        paths.push_back(std::move(text.value()));
    }
    return paths;
}

namespace {

// The reader for each member type, so that a record names only its keys and members.
Result<std::string> read_value(ArgumentReader const& a, std::string_view key, std::type_identity<std::string>)
{
    return a.text(key);
}
Result<std::optional<std::string>> read_value(
    ArgumentReader const& a, std::string_view key, std::type_identity<std::optional<std::string>>)
{
    return a.optional_text(key);
}
Result<std::optional<bool>> read_value(
    ArgumentReader const& a, std::string_view key, std::type_identity<std::optional<bool>>)
{
    return a.optional_flag(key);
}
Result<std::optional<SearchOptions>> read_value(
    ArgumentReader const& a, std::string_view key, std::type_identity<std::optional<SearchOptions>>)
{
    // Search options go through the generic optional reader: absent or null reads as none, and a
    // wrong shape gets the key prefix.
    return a.optional(key, read_search_options);
}
Result<std::vector<SeedFile>> read_value(
    ArgumentReader const& a, std::string_view key, std::type_identity<std::vector<SeedFile>>)
{
    // Seed files are required, so an absent key gets the missing-key text, while null reaches
    // read_seed_files and fails as "invalid type: null, expected a sequence".
    return a.required(key, read_seed_files);
}
Result<std::vector<std::string>> read_value(
    ArgumentReader const& a, std::string_view key, std::type_identity<std::vector<std::string>>)
{
    // Path lists are also required, with the same handling of absent and null values.
    return a.required(key, read_path_list);
}
Result<std::optional<std::vector<std::int64_t>>> read_value(
    ArgumentReader const& a, std::string_view key, std::type_identity<std::optional<std::vector<std::int64_t>>>)
{
    // Page numbers are optional whole numbers that fit in i64, passed on without filtering.
    return a.optional_page_numbers(key);
}

// Path readers exist only for std::string and std::optional<std::string>. For any other member
// type, read_record finds no read_path and uses read_value even when the field is marked as a
// path.
Result<std::string> read_path(ArgumentReader const& a, std::string_view key, std::type_identity<std::string>)
{
    return a.path(key);
}
Result<std::optional<std::string>> read_path(
    ArgumentReader const& a, std::string_view key, std::type_identity<std::optional<std::string>>)
{
    return a.optional_path(key);
}

// One key of a record: the JSON key, the member it fills, and whether its text names a path.
template <typename Record, typename Value> struct Field {
    std::string_view key;
    Value Record::*member;
    // Defaults to false, so field() produces a plain value reader.
    bool names_a_path = false;
};

template <typename Record, typename Value> Field<Record, Value> field(std::string_view key, Value Record::*member)
{
    return { key, member };
}

// A text that names a file or folder.
template <typename Record, typename Value> Field<Record, Value> path_field(std::string_view key, Value Record::*member)
{
    return { key, member, true };
}

// Reads the keys in the order given; the first failing key fails the record.
template <typename Record, typename... Values>
Result<Record> read_record(ArgumentReader const& arguments, Field<Record, Values> const&... fields)
{
    // Record must be default-constructible. Members fill one by one, and on any failure the partly
    // filled record is discarded.
    Record record;
    std::optional<Error> failure;
    // Called once per field by the fold below, from left to right. After the first failure the
    // remaining fields return at once, so only the first failing key is reported and later keys
    // are never looked up.
    auto read_one = [&](auto const& field) {
        if (failure)
            return;
        using Value = std::remove_reference_t<decltype(record.*field.member)>;
        // Value is the member's type, and the overload set picks the reader from it:
        // std::optional<bool> goes to optional_flag, std::vector<SeedFile> to the required
        // read_seed_files. A member type with no overload does not compile.
        Result<Value> value = [&] {
            // The requires-expression decides at compile time whether a path reader exists;
            // names_a_path then decides at run time whether to use it.
            if constexpr (requires { read_path(arguments, field.key, std::type_identity<Value> {}); }) {
                if (field.names_a_path)
                    return read_path(arguments, field.key, std::type_identity<Value> {});
            }
            return read_value(arguments, field.key, std::type_identity<Value> {});
        }();
        if (value)
            record.*field.member = std::move(value.value());
        else
            failure = value.error();
    };
    (read_one(fields), ...);
    if (failure)
        return *failure;
    return record;
}

}

// Each reader below lists its keys in the order they are checked, and that order decides which
// error wins when several keys are bad.
Result<HostReadDroppedFileArgs> HostReadDroppedFileArgs::read(ArgumentReader const& arguments)
{
    using R = HostReadDroppedFileArgs;
    return read_record<R>(arguments, path_field("path", &R::path));
}

Result<AppSetUnsavedEditsArgs> AppSetUnsavedEditsArgs::read(ArgumentReader const& arguments)
{
    using R = AppSetUnsavedEditsArgs;
    return read_record<R>(arguments, field("unsaved", &R::unsaved));
}

Result<LatexCompileArgs> LatexCompileArgs::read(ArgumentReader const& arguments)
{
    using R = LatexCompileArgs;
    // `background` is optional: absent or null reads as none.
    return read_record<R>(arguments, path_field("root", &R::root), path_field("mainTexPath", &R::main_tex_path),
        field("background", &R::background));
}

Result<ProjectReadSynctexArgs> ProjectReadSynctexArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectReadSynctexArgs;
    return read_record<R>(arguments, path_field("root", &R::root), path_field("relPath", &R::rel_path));
}

Result<ProjectRevealArgs> ProjectRevealArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectRevealArgs;
    return read_record<R>(arguments, path_field("path", &R::path));
}

Result<ProjectRevealPathArgs> ProjectRevealPathArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectRevealPathArgs;
    return read_record<R>(arguments, path_field("root", &R::root), path_field("relPath", &R::rel_path));
}

Result<ProjectTreeArgs> ProjectTreeArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectTreeArgs;
    return read_record<R>(arguments, path_field("root", &R::root));
}

Result<ProjectReadArgs> ProjectReadArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectReadArgs;
    return read_record<R>(arguments, path_field("root", &R::root), path_field("relPath", &R::rel_path));
}

Result<ProjectWriteArgs> ProjectWriteArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectWriteArgs;
    return read_record<R>(arguments, path_field("root", &R::root), path_field("relPath", &R::rel_path),
        field("content", &R::content), field("expectedSha256", &R::expected_sha256));
}

Result<ProjectWatchFilesArgs> ProjectWatchFilesArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectWatchFilesArgs;
    return read_record<R>(arguments, path_field("root", &R::root), field("relPaths", &R::rel_paths));
}

Result<ProjectWriteSessionFileArgs> ProjectWriteSessionFileArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectWriteSessionFileArgs;
    return read_record<R>(
        arguments, path_field("root", &R::root), path_field("relPath", &R::rel_path), field("content", &R::content));
}

Result<ProjectSearchArgs> ProjectSearchArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectSearchArgs;
    return read_record<R>(
        arguments, path_field("root", &R::root), field("query", &R::query), field("options", &R::options));
}

Result<ProjectCreateFileArgs> ProjectCreateFileArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectCreateFileArgs;
    return read_record<R>(
        arguments, path_field("root", &R::root), path_field("parent", &R::parent), path_field("name", &R::name));
}

Result<ProjectCreateFolderArgs> ProjectCreateFolderArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectCreateFolderArgs;
    return read_record<R>(
        arguments, path_field("root", &R::root), path_field("parent", &R::parent), path_field("name", &R::name));
}

Result<ProjectRenameArgs> ProjectRenameArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectRenameArgs;
    return read_record<R>(arguments, path_field("root", &R::root), path_field("relPath", &R::rel_path),
        path_field("newName", &R::new_name));
}

Result<ProjectTrashArgs> ProjectTrashArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectTrashArgs;
    return read_record<R>(arguments, path_field("root", &R::root), path_field("relPath", &R::rel_path));
}

Result<ProjectCreateArgs> ProjectCreateArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectCreateArgs;
    // Both keys are optional, so an empty object reads. A present value must still be a string
    // with no NUL.
    return read_record<R>(arguments, path_field("name", &R::name), path_field("baseDir", &R::base_dir));
}

Result<ProjectOpenRootArgs> ProjectOpenRootArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectOpenRootArgs;
    return read_record<R>(arguments, path_field("root", &R::root));
}

Result<ProjectSeedFilesArgs> ProjectSeedFilesArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectSeedFilesArgs;
    // `files` is a plain field; its member type alone sends it to read_seed_files.
    return read_record<R>(arguments, path_field("root", &R::root), field("files", &R::files));
}

Result<ProjectListVersionsArgs> ProjectListVersionsArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectListVersionsArgs;
    return read_record<R>(arguments, path_field("root", &R::root));
}

Result<ProjectSaveVersionArgs> ProjectSaveVersionArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectSaveVersionArgs;
    return read_record<R>(arguments, path_field("root", &R::root), field("label", &R::label),
        field("keepUnchanged", &R::keep_unchanged));
}

Result<ProjectVersionDiffArgs> ProjectVersionDiffArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectVersionDiffArgs;
    return read_record<R>(arguments, path_field("root", &R::root), field("hash", &R::hash));
}

Result<ProjectVersionFileArgs> ProjectVersionFileArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectVersionFileArgs;
    // `hash` is read as plain text, while `path` gets the path reader's NUL check.
    return read_record<R>(
        arguments, path_field("root", &R::root), field("hash", &R::hash), path_field("path", &R::path));
}

Result<ProjectVersionFileBeforeArgs> ProjectVersionFileBeforeArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectVersionFileBeforeArgs;
    return read_record<R>(
        arguments, path_field("root", &R::root), field("hash", &R::hash), path_field("path", &R::path));
}

Result<ProjectRestoreVersionArgs> ProjectRestoreVersionArgs::read(ArgumentReader const& arguments)
{
    using R = ProjectRestoreVersionArgs;
    return read_record<R>(arguments, path_field("root", &R::root), field("hash", &R::hash));
}

Result<LibraryPickPdfsArgs> LibraryPickPdfsArgs::read(ArgumentReader const& arguments)
{
    using R = LibraryPickPdfsArgs;
    return read_record<R>(arguments, field("purpose", &R::purpose));
}

Result<LibraryAttachPdfArgs> LibraryAttachPdfArgs::read(ArgumentReader const& arguments)
{
    using R = LibraryAttachPdfArgs;
    return read_record<R>(arguments, field("paperId", &R::paper_id));
}

Result<LibraryStorePdfArgs> LibraryStorePdfArgs::read(ArgumentReader const& arguments)
{
    using R = LibraryStorePdfArgs;
    return read_record<R>(arguments, field("paperId", &R::paper_id), path_field("sourcePath", &R::source_path));
}

Result<LibraryReadPdfArgs> LibraryReadPdfArgs::read(ArgumentReader const& arguments)
{
    using R = LibraryReadPdfArgs;
    return read_record<R>(arguments, path_field("path", &R::path));
}

Result<LibraryTranslatePdfArgs> LibraryTranslatePdfArgs::read(ArgumentReader const& arguments)
{
    using R = LibraryTranslatePdfArgs;
    // `pages` goes to optional_page_numbers: absent or null is none, and every whole number that
    // fits in i64 passes unfiltered.
    return read_record<R>(
        arguments, path_field("path", &R::path), field("targetLang", &R::target_lang), field("pages", &R::pages));
}

Result<LibrarySaveTextFileArgs> LibrarySaveTextFileArgs::read(ArgumentReader const& arguments)
{
    using R = LibrarySaveTextFileArgs;
    // `defaultName` is checked as a path, while `content` is read as plain text.
    return read_record<R>(arguments, path_field("defaultName", &R::default_name), field("content", &R::content));
}

Result<LibraryRemovePdfsArgs> LibraryRemovePdfsArgs::read(ArgumentReader const& arguments)
{
    using R = LibraryRemovePdfsArgs;
    return read_record<R>(arguments, field("paperId", &R::paper_id));
}

}
