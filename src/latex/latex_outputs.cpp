/*
 * Turns what an engine left in the build folder into a LatexCompileResult. build_latex_result
 * reads <stem>.pdf up to a size cap. read_latex_outputs gathers the tails of the log, blg and bbl
 * files for failure texts. Three parsers read tectonic's makefile rule, pdfTeX's recorder file and
 * latexmk's deps list, and each hands its names to files_below_root, which keeps the paths below
 * the canonical root, sorted and each once. file_stamp, file_time_ns and replace_build_file serve
 * the build's own bookkeeping with nanosecond times and write-then-rename replacement.
 */
#include "latex/latex_outputs.h"
#include "base/confine.h"
#include "base/files.h"
#include "base/text.h"
#include "latex/latex_runner.h"
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>

namespace fenk {

namespace {

// Assigning replaces whatever json held, in the order pdfPath, compiler, log, which ordered_json
// keeps. The PDF bytes are never written. dependencies is left out when absent or empty.
template <typename Json> void write_members(Json& json, LatexCompileResult const& result)
{
    json = { { "pdfPath", result.pdf_path }, { "compiler", result.compiler }, { "log", result.log } };
    if (result.dependencies && !result.dependencies->empty())
        json["dependencies"] = *result.dependencies;
}

}

void to_json(nlohmann::ordered_json& json, LatexCompileResult const& result)
{
    write_members(json, result);
}

void to_json(nlohmann::json& json, LatexCompileResult const& result)
{
    write_members(json, result);
}

std::string latex_stem(std::string_view main_tex_path)
{
    // "dir/" has an empty file name and "up/.." has "..", so both give an empty stem.
    auto const name = std::filesystem::path(main_tex_path).filename();
    if (name.empty() || name == "." || name == "..")
        return {};
    // Only the last extension goes: "a.b.tex" gives "a.b". ".tex" stays whole, since a name that
    // starts with a dot has no extension.
    return lossy_utf8(name.stem().string());
}

std::optional<std::string> read_whole_file(std::filesystem::path const& path)
{
    std::error_code error;
    // The error_code form makes a missing path return false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt; // A folder or a FIFO the tools left would fail or block the read.
    // read_file's message is dropped, and any failure becomes nothing.
    auto content = read_file(path, "cannot read " + path_text(path));
    if (!content)
        return std::nullopt;
    return std::move(*content);
}

std::optional<FileStamp> file_stamp(std::filesystem::path const& path)
{
    struct stat status { };
    // stat follows links. A folder or any stat failure, such as a missing file, gives nothing.
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return std::nullopt;
    // Seconds times 1e9 plus nanoseconds: 2 s and 5 ns give 2000000005.
    auto const ns = [](timespec const& time) { return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return FileStamp { std::int64_t(status.st_size), ns(status.st_mtim), ns(status.st_ctim) };
}

std::int64_t file_time_ns(std::filesystem::file_time_type time)
{
    auto const system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count();
}

bool replace_build_file(std::filesystem::path const& path, std::string_view content)
{
    // The aside file sits in the same folder as path, so the rename stays within one file system.
    auto const aside = std::filesystem::path(path.string() + ".new");
    {
        // The inner scope closes the stream before the rename. The check after the write also
        // catches a file that failed to open.
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out)
            return false;
    }
    std::error_code error;
    std::filesystem::rename(aside, path, error);
    return !error;
}

Result<LatexCompileResult> build_latex_result(std::filesystem::path const& build_dir, std::string_view stem,
    std::string_view compiler, std::string log, std::optional<std::vector<std::string>> dependencies)
{
    // The PDF is named after the main file's stem, whichever engine ran.
    auto const pdf_path = build_dir / (std::string(stem) + ".pdf");
    auto pdf = read_whole_file(pdf_path);
    if (!pdf)
        return Error { "LaTeX compiler finished, but no PDF was produced." };
    // The limit is inclusive: a PDF of exactly MAX_PREVIEW_PDF_BYTES is accepted, and one byte
    // more is refused.
    if (pdf->size() > MAX_PREVIEW_PDF_BYTES)
        return Error { "Compiled PDF is too large to preview." };
    // An empty list becomes nothing, which keeps the record's rule that dependencies is never an
    // empty list.
    if (dependencies && dependencies->empty())
        dependencies.reset();
    return LatexCompileResult {
        .pdf_path = lossy_utf8(pdf_path.string()),
        .pdf = std::move(*pdf),
        .compiler = std::string(compiler),
        .log = std::move(log),
        .dependencies = std::move(dependencies),
    };
}

std::string read_latex_outputs(std::filesystem::path const& build_dir, std::string_view main_tex_path)
{
    // With an empty stem, the names become ".log", ".blg" and ".bbl".
    std::string const stem = latex_stem(main_tex_path);
    std::string out;
    for (char const* extension : { "log", "blg", "bbl" }) {
        std::string const name = stem + "." + extension;
        auto text = read_whole_file(build_dir / name);
        // A file that is missing, not valid UTF-8 or only white space adds nothing. The rest
        // follow in the order log, blg, bbl.
        if (!text || !is_valid_utf8(*text) || trim_white_space(*text).empty())
            continue;
        out += "\n\n===== " + name + " =====\n" + tail_log(*text);
    }
    return out;
}

// Each name joined to `folder` (an absolute name stays as it is) and kept when it lies below the root: its
// components below the root joined with "/", in byte order, each once.
static std::vector<std::string> files_below_root(std::vector<std::string> const& names,
    std::filesystem::path const& folder, std::filesystem::path const& canonical_root)
{
    // std::set sorts by bytes and drops duplicates, so "./a.tex" and "a.tex" end up as one entry
    // once resolved.
    std::set<std::string> entries;
    // An empty result from relative_to_root means the name is not below the root, and the name is
    // skipped.
    for (auto const& name : names)
        if (auto entry = relative_to_root(canonical_root, folder / std::filesystem::path(name)); !entry.empty())
            entries.insert(std::move(entry));
    return { entries.begin(), entries.end() };
}

static std::string join_continued_lines(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // A backslash before CRLF or LF becomes one space, so a rule split over lines reads as one: "a
    // \\\n b" gives "a   b".
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\' && text.substr(at + 1, 2) == "\r\n") {
            out += ' ';
            at += 2;
        } else if (text[at] == '\\' && text.substr(at + 1, 1) == "\n") {
            out += ' ';
            at += 1;
        } else {
            out += text[at];
        }
    }
    return out;
}

std::vector<std::string> parse_make_deps(std::string_view raw_text, std::filesystem::path const& canonical_root)
{
    std::string const text = join_continued_lines(raw_text);
    std::size_t colon = std::string::npos;
    // The first unescaped colon ends the target. Later colons belong to file names, as in
    // "a:b.tex".
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at; // An escaped character, colon included, is part of the target's name.
        else if (text[at] == ':') {
            colon = at;
            break;
        }
    }
    // Without a colon there is no rule, so nothing is listed.
    if (colon == std::string::npos)
        return {};

    std::vector<std::string> tokens;
    std::string token;
    bool escaped = false;
    std::string_view const rest = std::string_view(text).substr(colon + 1);
    // The text is stepped by code point, so multi-byte white space separates names and multi-byte
    // characters are copied whole.
    for (std::size_t at = 0; at < rest.size();) {
        std::size_t const start = at;
        char32_t const c = next_code_point(rest, at);
        std::string_view const character = rest.substr(start, at - start);
        if (escaped) {
            token += character;
            escaped = false;
        } else if (is_white_space(c)) {
            if (!token.empty())
                tokens.push_back(std::exchange(token, {}));
        } else if (c == '\\') {
            escaped = true;
        } else {
            token += character;
        }
    }
    // A backslash at the very end has nothing to escape and stays: "odd\\" gives "odd\\".
    if (escaped)
        token += '\\';
    if (!token.empty())
        tokens.push_back(token);

    // Relative names are taken from the root itself.
    return files_below_root(tokens, canonical_root, canonical_root);
}

// A trailing line end adds no empty last line, while "a\n\nb" gives an empty middle line. A CR
// before LF is removed.
std::vector<std::string_view> text_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::vector<std::string> parse_recorder_inputs(std::string_view text, std::filesystem::path const& canonical_root)
{
    std::filesystem::path folder = canonical_root; // Where TeX ran; the compile runs in the root.
    std::vector<std::string> inputs;
    for (auto const line : text_lines(text)) {
        // Only the last PWD seen is used: after the loop, every INPUT, earlier ones too, is joined
        // to it. OUTPUT lines are ignored.
        if (line.starts_with("PWD "))
            folder = std::filesystem::path(line.substr(4));
        else if (line.starts_with("INPUT ") && line.size() > 6)
            inputs.emplace_back(line.substr(6));
    }
    return files_below_root(inputs, folder, canonical_root);
}

std::vector<std::string> latexmk_deps_names(std::string_view text)
{
    std::vector<std::string> names;
    bool in_rule = false;
    for (auto line : text_lines(text)) {
        // in_rule comes from the previous line's trailing backslash, so the target line is
        // skipped. Each later line is taken until one ends without it. For example, "x.pdf :\\"
        // sets in_rule, "    a.tex\\" gives "a.tex", and "    b.tex" gives "b.tex" and ends the
        // rule.
        if (line.starts_with('#'))
            continue;
        bool const continued = line.ends_with('\\');
        if (continued)
            line.remove_suffix(1);
        // The first line names the target, the PDF; each further line one prerequisite, blanks unescaped.
        if (in_rule) {
            // Only leading blanks and tabs are stripped. Blanks inside the name stay, as in "my
            // chap/one two.tex".
            auto const first = line.find_first_not_of(" \t");
            if (first != std::string_view::npos)
                names.emplace_back(line.substr(first));
        }
        in_rule = continued;
    }
    return names;
}

std::vector<std::string> parse_latexmk_deps(std::string_view text, std::filesystem::path const& canonical_root)
{
    return files_below_root(latexmk_deps_names(text), canonical_root, canonical_root);
}

}
