#include "commands/command_records.h"

namespace fenk {

Result<HostReadDroppedFileArgs> HostReadDroppedFileArgs::read(ArgumentReader const& arguments)
{
    HostReadDroppedFileArgs record;
    auto path = arguments.text("path");
    if (!path)
        return path.error();
    record.path = std::move(path.value());
    return record;
}

Result<LatexCompileArgs> LatexCompileArgs::read(ArgumentReader const& arguments)
{
    LatexCompileArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto main_tex_path = arguments.text("mainTexPath");
    if (!main_tex_path)
        return main_tex_path.error();
    record.main_tex_path = std::move(main_tex_path.value());
    auto background = arguments.optional_flag("background");
    if (!background)
        return background.error();
    record.background = std::move(background.value());
    return record;
}

Result<ProjectReadSynctexArgs> ProjectReadSynctexArgs::read(ArgumentReader const& arguments)
{
    ProjectReadSynctexArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto rel_path = arguments.text("relPath");
    if (!rel_path)
        return rel_path.error();
    record.rel_path = std::move(rel_path.value());
    return record;
}

Result<ProjectRevealArgs> ProjectRevealArgs::read(ArgumentReader const& arguments)
{
    ProjectRevealArgs record;
    auto path = arguments.text("path");
    if (!path)
        return path.error();
    record.path = std::move(path.value());
    return record;
}

Result<ProjectRevealPathArgs> ProjectRevealPathArgs::read(ArgumentReader const& arguments)
{
    ProjectRevealPathArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto rel_path = arguments.text("relPath");
    if (!rel_path)
        return rel_path.error();
    record.rel_path = std::move(rel_path.value());
    return record;
}

Result<ProjectTreeArgs> ProjectTreeArgs::read(ArgumentReader const& arguments)
{
    ProjectTreeArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    return record;
}

Result<ProjectReadArgs> ProjectReadArgs::read(ArgumentReader const& arguments)
{
    ProjectReadArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto rel_path = arguments.text("relPath");
    if (!rel_path)
        return rel_path.error();
    record.rel_path = std::move(rel_path.value());
    return record;
}

Result<ProjectWriteArgs> ProjectWriteArgs::read(ArgumentReader const& arguments)
{
    ProjectWriteArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto rel_path = arguments.text("relPath");
    if (!rel_path)
        return rel_path.error();
    record.rel_path = std::move(rel_path.value());
    auto content = arguments.text("content");
    if (!content)
        return content.error();
    record.content = std::move(content.value());
    return record;
}

Result<ProjectWriteSessionFileArgs> ProjectWriteSessionFileArgs::read(ArgumentReader const& arguments)
{
    ProjectWriteSessionFileArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto rel_path = arguments.text("relPath");
    if (!rel_path)
        return rel_path.error();
    record.rel_path = std::move(rel_path.value());
    auto content = arguments.text("content");
    if (!content)
        return content.error();
    record.content = std::move(content.value());
    return record;
}

Result<ProjectSearchArgs> ProjectSearchArgs::read(ArgumentReader const& arguments)
{
    ProjectSearchArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto query = arguments.text("query");
    if (!query)
        return query.error();
    record.query = std::move(query.value());
    auto options = arguments.search_options("options");
    if (!options)
        return options.error();
    record.options = std::move(options.value());
    return record;
}

Result<ProjectCreateFileArgs> ProjectCreateFileArgs::read(ArgumentReader const& arguments)
{
    ProjectCreateFileArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto parent = arguments.text("parent");
    if (!parent)
        return parent.error();
    record.parent = std::move(parent.value());
    auto name = arguments.text("name");
    if (!name)
        return name.error();
    record.name = std::move(name.value());
    return record;
}

Result<ProjectCreateFolderArgs> ProjectCreateFolderArgs::read(ArgumentReader const& arguments)
{
    ProjectCreateFolderArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto parent = arguments.text("parent");
    if (!parent)
        return parent.error();
    record.parent = std::move(parent.value());
    auto name = arguments.text("name");
    if (!name)
        return name.error();
    record.name = std::move(name.value());
    return record;
}

Result<ProjectRenameArgs> ProjectRenameArgs::read(ArgumentReader const& arguments)
{
    ProjectRenameArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto rel_path = arguments.text("relPath");
    if (!rel_path)
        return rel_path.error();
    record.rel_path = std::move(rel_path.value());
    auto new_name = arguments.text("newName");
    if (!new_name)
        return new_name.error();
    record.new_name = std::move(new_name.value());
    return record;
}

Result<ProjectTrashArgs> ProjectTrashArgs::read(ArgumentReader const& arguments)
{
    ProjectTrashArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto rel_path = arguments.text("relPath");
    if (!rel_path)
        return rel_path.error();
    record.rel_path = std::move(rel_path.value());
    return record;
}

Result<ProjectCreateArgs> ProjectCreateArgs::read(ArgumentReader const& arguments)
{
    ProjectCreateArgs record;
    auto name = arguments.optional_text("name");
    if (!name)
        return name.error();
    record.name = std::move(name.value());
    auto base_dir = arguments.optional_text("baseDir");
    if (!base_dir)
        return base_dir.error();
    record.base_dir = std::move(base_dir.value());
    return record;
}

Result<ProjectOpenRootArgs> ProjectOpenRootArgs::read(ArgumentReader const& arguments)
{
    ProjectOpenRootArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    return record;
}

Result<ProjectSeedFilesArgs> ProjectSeedFilesArgs::read(ArgumentReader const& arguments)
{
    ProjectSeedFilesArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto files = arguments.seed_files("files");
    if (!files)
        return files.error();
    record.files = std::move(files.value());
    return record;
}

Result<ProjectListVersionsArgs> ProjectListVersionsArgs::read(ArgumentReader const& arguments)
{
    ProjectListVersionsArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    return record;
}

Result<ProjectSaveVersionArgs> ProjectSaveVersionArgs::read(ArgumentReader const& arguments)
{
    ProjectSaveVersionArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto label = arguments.optional_text("label");
    if (!label)
        return label.error();
    record.label = std::move(label.value());
    return record;
}

Result<ProjectVersionDiffArgs> ProjectVersionDiffArgs::read(ArgumentReader const& arguments)
{
    ProjectVersionDiffArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto hash = arguments.text("hash");
    if (!hash)
        return hash.error();
    record.hash = std::move(hash.value());
    return record;
}

Result<ProjectVersionFileArgs> ProjectVersionFileArgs::read(ArgumentReader const& arguments)
{
    ProjectVersionFileArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto hash = arguments.text("hash");
    if (!hash)
        return hash.error();
    record.hash = std::move(hash.value());
    auto path = arguments.text("path");
    if (!path)
        return path.error();
    record.path = std::move(path.value());
    return record;
}

Result<ProjectVersionFileBeforeArgs> ProjectVersionFileBeforeArgs::read(ArgumentReader const& arguments)
{
    ProjectVersionFileBeforeArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto hash = arguments.text("hash");
    if (!hash)
        return hash.error();
    record.hash = std::move(hash.value());
    auto path = arguments.text("path");
    if (!path)
        return path.error();
    record.path = std::move(path.value());
    return record;
}

Result<ProjectRestoreVersionArgs> ProjectRestoreVersionArgs::read(ArgumentReader const& arguments)
{
    ProjectRestoreVersionArgs record;
    auto root = arguments.text("root");
    if (!root)
        return root.error();
    record.root = std::move(root.value());
    auto hash = arguments.text("hash");
    if (!hash)
        return hash.error();
    record.hash = std::move(hash.value());
    return record;
}

Result<LibraryAttachPdfArgs> LibraryAttachPdfArgs::read(ArgumentReader const& arguments)
{
    LibraryAttachPdfArgs record;
    auto paper_id = arguments.text("paperId");
    if (!paper_id)
        return paper_id.error();
    record.paper_id = std::move(paper_id.value());
    return record;
}

Result<LibraryStorePdfArgs> LibraryStorePdfArgs::read(ArgumentReader const& arguments)
{
    LibraryStorePdfArgs record;
    auto paper_id = arguments.text("paperId");
    if (!paper_id)
        return paper_id.error();
    record.paper_id = std::move(paper_id.value());
    auto source_path = arguments.text("sourcePath");
    if (!source_path)
        return source_path.error();
    record.source_path = std::move(source_path.value());
    return record;
}

Result<LibraryReadPdfArgs> LibraryReadPdfArgs::read(ArgumentReader const& arguments)
{
    LibraryReadPdfArgs record;
    auto path = arguments.text("path");
    if (!path)
        return path.error();
    record.path = std::move(path.value());
    return record;
}

Result<LibraryTranslatePdfArgs> LibraryTranslatePdfArgs::read(ArgumentReader const& arguments)
{
    LibraryTranslatePdfArgs record;
    auto path = arguments.text("path");
    if (!path)
        return path.error();
    record.path = std::move(path.value());
    auto target_lang = arguments.text("targetLang");
    if (!target_lang)
        return target_lang.error();
    record.target_lang = std::move(target_lang.value());
    auto pages = arguments.optional_page_numbers("pages");
    if (!pages)
        return pages.error();
    record.pages = std::move(pages.value());
    return record;
}

Result<LibrarySaveTextFileArgs> LibrarySaveTextFileArgs::read(ArgumentReader const& arguments)
{
    LibrarySaveTextFileArgs record;
    auto default_name = arguments.text("defaultName");
    if (!default_name)
        return default_name.error();
    record.default_name = std::move(default_name.value());
    auto content = arguments.text("content");
    if (!content)
        return content.error();
    record.content = std::move(content.value());
    return record;
}

Result<LibraryRemovePdfsArgs> LibraryRemovePdfsArgs::read(ArgumentReader const& arguments)
{
    LibraryRemovePdfsArgs record;
    auto paper_id = arguments.text("paperId");
    if (!paper_id)
        return paper_id.error();
    record.paper_id = std::move(paper_id.value());
    return record;
}

}
