#include "latex/tex_tools.h"
#include "base/confine.h"
#include "base/sha256.h"
#include "latex/latex_outputs.h"
#include <array>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

namespace fenk {

namespace {

std::string digest_of(std::string const& program, std::vector<std::string> const& arguments, std::string_view input)
{
    std::string text = program;
    for (auto const& argument : arguments)
        text += '\0' + argument;
    text += '\0';
    text += input;
    return sha256_of_text(text);
}

// A file name the tools cannot take for an option.
std::string as_operand(std::string const& name) { return name.starts_with('-') ? "./" + name : name; }

// The argument of `\command{…}` at the start of `line`, or nothing.
std::optional<std::string_view> argument_of(std::string_view line, std::string_view command)
{
    if (!line.starts_with(command) || line.size() <= command.size() || line[command.size()] != '{')
        return std::nullopt;
    auto const end = line.find('}', command.size());
    if (end == std::string_view::npos)
        return std::nullopt;
    return line.substr(command.size() + 1, end - command.size() - 1);
}

// The names of a `\bibdata{a,b}` or `\bibstyle{s}` list.
std::vector<std::string_view> listed_names(std::string_view names)
{
    std::vector<std::string_view> listed;
    for (std::size_t at = 0; at <= names.size();) {
        auto const comma = std::min(names.find(',', at), names.size());
        listed.push_back(names.substr(at, comma - at));
        at = comma + 1;
    }
    return listed;
}

// What BibTeX reads of the build folder for <name>.aux: the lines of the .aux files, from that one down through
// each \@input, that give citations, styles and databases, and the databases TeX wrote there (biblatex's for
// BibTeX). Nothing when no file names a database.
std::optional<std::string> bibtex_input(
    std::filesystem::path const& build_dir, std::string const& name, std::set<std::string> const& written)
{
    std::string lines;
    bool databases = false;
    std::string written_databases;
    std::set<std::string> seen;
    std::vector<std::string> pending { name + ".aux" };
    while (!pending.empty() && seen.size() < 1000) {
        auto aux = std::move(pending.back());
        pending.pop_back();
        if (!seen.insert(aux).second)
            continue;
        auto const text = read_whole_file(build_dir / aux);
        if (!text)
            continue;
        for (auto const line : text_lines(*text)) {
            if (auto const included = argument_of(line, "\\@input"))
                pending.emplace_back(*included);
            else if (auto const names = argument_of(line, "\\bibdata")) {
                databases = true;
                for (auto const database : listed_names(*names))
                    if (auto const file = std::string(database) + ".bib"; written.contains(file))
                        written_databases += read_whole_file(build_dir / file).value_or("");
            } else if (!line.starts_with("\\citation{") && !line.starts_with("\\bibstyle{"))
                continue;
            lines.append(line);
            lines += '\n';
        }
    }
    if (!databases)
        return std::nullopt;
    return lines + '\0' + written_databases;
}

// A name BibTeX opens as it is, from the folder it runs in, rather than looking for it along its search path.
bool names_its_folder(std::string_view name)
{
    return name.starts_with('/') || name.starts_with("./") || name.starts_with("../");
}

// The glossaries the main .aux declares: each as its log, output and input extensions; and the style they take.
struct Glossaries {
    std::vector<std::array<std::string, 3>> lists;
    std::string style;
    bool letter_order = false;
};
Glossaries declared_glossaries(std::filesystem::path const& build_dir, std::string const& stem)
{
    Glossaries found;
    auto const text = read_whole_file(build_dir / (stem + ".aux")).value_or("");
    for (auto const line : text_lines(text)) {
        if (auto const style = argument_of(line, "\\@istfilename"))
            found.style = *style;
        else if (auto const order = argument_of(line, "\\@glsorder"))
            found.letter_order = *order == "letter";
        else if (line.starts_with("\\@newglossary{")) {
            // \@newglossary{name}{log}{out}{in}
            std::vector<std::string> parts;
            for (std::size_t at = 0; parts.size() < 4;) {
                auto const open = line.find('{', at);
                auto const close = line.find('}', open);
                if (open == std::string_view::npos || close == std::string_view::npos)
                    break;
                parts.emplace_back(line.substr(open + 1, close - open - 1));
                at = close + 1;
            }
            if (parts.size() == 4)
                found.lists.push_back({ parts[1], parts[2], parts[3] });
        }
    }
    return found;
}

std::filesystem::path with_extension(std::string const& name, std::string const& extension)
{
    return std::filesystem::path(name).replace_extension(extension);
}

ToolJob makeindex_job(std::filesystem::path const& build_dir, std::string const& input, std::string const& output,
    std::vector<std::string> arguments)
{
    arguments.push_back(as_operand(input));
    auto const content = read_whole_file(build_dir / input).value_or("");
    return { "makeindex", arguments, true, output, digest_of("makeindex", arguments, content), {} };
}

}

std::string tool_digests_name(std::string const& stem) { return stem + ".tools.json"; }

std::vector<ToolJob> tool_jobs(std::filesystem::path const& build_dir, std::string const& stem,
    std::filesystem::path const& canonical_root, PassTraces const& traces)
{
    std::vector<ToolJob> jobs;
    auto const& written = traces.written;
    auto const request = build_dir / (stem + ".bcf");
    if (auto const asked = read_whole_file(request)) {
        std::vector<std::string> arguments { request.string() };
        auto sources = tool_sources(build_dir, stem, canonical_root, { {}, {} });
        jobs.push_back(
            { "biber", arguments, false, stem + ".bbl", digest_of("biber", arguments, *asked), std::move(sources) });
    }
    // Each bibliography TeX reads has its own .aux: the main one's, or one TeX wrote in this pass for a section, a
    // chapter or a unit. An .aux an \include reads in through the main one serves the main bibliography unless TeX
    // looks for a bibliography of its own.
    for (auto const& name : traces.bibliographies) {
        if (name == stem ? std::filesystem::exists(request) : !written.contains(name + ".aux"))
            continue;
        auto const cited = bibtex_input(build_dir, name, written);
        if (!cited)
            continue;
        std::vector<std::string> arguments { as_operand(name) };
        auto sources = tool_sources(build_dir, name, canonical_root, { {}, {} });
        jobs.push_back(
            { "bibtex", arguments, true, name + ".bbl", digest_of("bibtex", arguments, *cited), std::move(sources) });
    }
    auto const glossaries = declared_glossaries(build_dir, stem);
    std::set<std::string> glossary_inputs;
    // A style for xindy is not makeindex's: such glossaries are left alone.
    if (!glossaries.style.empty() && !glossaries.style.ends_with(".xdy"))
        for (auto const& [log, out, in] : glossaries.lists) {
            auto const input = stem + "." + in;
            if (!written.contains(input))
                continue;
            glossary_inputs.insert(input);
            std::vector<std::string> arguments { "-s", glossaries.style };
            if (glossaries.letter_order)
                arguments.push_back("-l");
            arguments.insert(arguments.end(), { "-t", stem + "." + log, "-o", stem + "." + out });
            jobs.push_back(makeindex_job(build_dir, input, stem + "." + out, arguments));
        }
    for (auto const& name : written) {
        if (glossary_inputs.contains(name))
            continue;
        auto const extension = std::filesystem::path(name).extension();
        if (extension == ".idx")
            jobs.push_back(makeindex_job(build_dir, name, with_extension(name, ".ind").string(), {}));
        else if (extension == ".nlo") {
            auto const output = with_extension(name, ".nls").string();
            jobs.push_back(makeindex_job(build_dir, name, output,
                { "-s", "nomencl.ist", "-t", with_extension(name, ".nlg").string(), "-o", output }));
        }
    }
    return jobs;
}

std::vector<std::filesystem::path> tool_sources(std::filesystem::path const& build_dir, std::string const& stem,
    std::filesystem::path const& canonical_root, PassTraces const& traces)
{
    std::vector<std::filesystem::path> found;
    // biber names each database by the path it was given, below the root where it ran, or absolute.
    constexpr std::string_view biber_marker = "INFO - Found BibTeX data source '";
    // BibTeX runs in the build folder. It opens a name that starts from a folder there, and looks for any other in
    // the project first. One TeX wrote in the build folder is not a source: its content counts instead.
    auto const bibtex_file = [&](std::string_view name) {
        auto const path
            = ((names_its_folder(name) ? build_dir : canonical_root) / std::filesystem::path(name)).lexically_normal();
        std::error_code error;
        if (!lies_inside(path, build_dir) && std::filesystem::is_regular_file(path, error))
            found.push_back(path);
    };
    std::set<std::string> logs { stem };
    logs.insert(traces.bibliographies.begin(), traces.bibliographies.end());
    for (auto const& name : logs) {
        auto const log = read_whole_file(build_dir / (name + ".blg")).value_or("");
        for (auto const line : text_lines(log)) {
            if (auto const at = line.find(biber_marker); at != std::string_view::npos) {
                auto const database = line.substr(at + biber_marker.size());
                if (auto const end = database.rfind('\''); end != std::string_view::npos && end > 0)
                    found.push_back(
                        (canonical_root / std::filesystem::path(database.substr(0, end))).lexically_normal());
            } else if (line.starts_with("Database file #")) {
                if (auto const colon = line.find(": "); colon != std::string_view::npos)
                    bibtex_file(line.substr(colon + 2));
            } else if (line.starts_with("The style file: ")) {
                bibtex_file(line.substr(16));
            }
        }
    }
    return found;
}

void place_bibtex_names(
    std::filesystem::path const& build_dir, std::filesystem::path const& canonical_root, PassTraces const& traces)
{
    // A name whose file is missing is left as the document wrote it, for BibTeX to say so in the document's words;
    // BibTeX reads a name up to a blank, so one with a blank is left too.
    auto const placed = [&](std::string_view name, char const* extension) -> std::string {
        if (!name.starts_with("./") && !name.starts_with("../"))
            return std::string(name);
        auto const path = (canonical_root / std::filesystem::path(name)).lexically_normal();
        std::error_code error;
        if (!std::filesystem::is_regular_file(path.string() + extension, error))
            return std::string(name);
        for (auto const& candidate : { path.generic_string(), path.lexically_relative(build_dir).generic_string() })
            if (!candidate.empty() && candidate.find_first_of(" \t") == std::string::npos)
                return candidate;
        return std::string(name);
    };
    for (auto const& aux : traces.written) {
        if (!aux.ends_with(".aux"))
            continue;
        auto const text = read_whole_file(build_dir / aux);
        if (!text || (text->find("\\bibdata{") == std::string::npos && text->find("\\bibstyle{") == std::string::npos))
            continue;
        std::string rewritten;
        for (auto const line : text_lines(*text)) {
            std::optional<std::string_view> names;
            std::string_view command;
            char const* extension = nullptr;
            for (auto const& [listing, kind] :
                { std::pair { "\\bibdata", ".bib" }, std::pair { "\\bibstyle", ".bst" } })
                if ((names = argument_of(line, listing))) {
                    command = listing;
                    extension = kind;
                    break;
                }
            if (!names) {
                rewritten.append(line);
            } else {
                std::string list;
                for (auto const name : listed_names(*names))
                    list += (list.empty() ? "" : ",") + placed(name, extension);
                rewritten += std::string(command) + "{" + list + "}"
                    + std::string(line.substr(command.size() + names->size() + 2));
            }
            rewritten += '\n';
        }
        if (rewritten != *text)
            replace_build_file(build_dir / aux, rewritten);
    }
}

ToolDigests read_tool_digests(std::filesystem::path const& build_dir, std::string const& stem)
{
    ToolDigests digests;
    auto const text = read_whole_file(build_dir / tool_digests_name(stem));
    auto const json = nlohmann::json::parse(text.value_or(""), nullptr, false);
    if (!json.is_object())
        return digests;
    for (auto const& [output, digest] : json.items())
        if (digest.is_string())
            digests[output] = digest.get<std::string>();
    return digests;
}

void write_tool_digests(std::filesystem::path const& build_dir, std::string const& stem, ToolDigests const& digests)
{
    replace_build_file(build_dir / tool_digests_name(stem), nlohmann::json(digests).dump());
}

bool tool_job_due(ToolJob const& job, std::filesystem::path const& build_dir, ToolDigests& digests,
    std::filesystem::file_time_type pass_start)
{
    auto const made = file_stamp(build_dir / job.output);
    if (!made)
        return true;
    for (auto const& source : job.sources)
        if (auto const changed = file_stamp(source); !changed || changed->mtime_ns > made->mtime_ns)
            return true;
    if (made->mtime_ns >= file_time_ns(pass_start)) {
        digests[job.output] = job.digest;
        return false;
    }
    auto const known = digests.find(job.output);
    return known == digests.end() || known->second != job.digest;
}

bool tool_succeeded(ToolJob const& job, int exit_code, std::string_view output)
{
    if (exit_code == 0)
        return true;
    if (job.program != "bibtex")
        return false;
    if (exit_code == 1)
        return true;
    // "I found no \citation commands---while reading file main.aux", and BibTeX's count of its errors.
    int uncited = 0;
    std::optional<int> errors;
    for (auto const line : text_lines(output)) {
        if (line.starts_with("I found no \\citation commands"))
            ++uncited;
        else if (line == "(There was 1 error message)")
            errors = 1;
        else if (line.starts_with("(There were ") && line.ends_with(" error messages)"))
            errors = std::atoi(std::string(line.substr(12)).c_str());
    }
    return exit_code == 2 && uncited > 0 && errors == uncited;
}

}
