#pragma once
// PDFs made by pdfTeX for the engine's tests, and their indexing as the renderer asks for it.
#include "running_engine.h"
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fenk::engine::testing {

// <folder>/<name>.pdf, an article whose document body is `body`; with a `title`, the PDF's document information
// names it and two authors.
std::filesystem::path make_pdf(std::filesystem::path const& folder, std::string const& name, std::string const& body,
    std::string const& title = "");

// <folder>/<name>.pdf made by `program` ("pdflatex", "xelatex") from the whole LaTeX document `source`.
std::filesystem::path latex_pdf(std::filesystem::path const& folder, std::string const& name, std::string const& source,
    std::string const& program = "pdflatex");

// A one-page PDF written byte by byte: its document information (a PDF dictionary's entries, "/Title (…)"), its XMP
// packet, and lines of text in Helvetica (a size in points, and the line as a PDF string's bytes) from the top
// down; with `unmapped` the text's font says nothing of which characters its glyphs are, as some scans' fonts do.
struct HandMadePdf {
    std::string info;
    std::string xmp;
    std::vector<std::pair<double, std::string>> lines;
    bool unmapped = false;
};
std::filesystem::path write_pdf(std::filesystem::path const&, HandMadePdf const&);

// A PDF of these objects, numbered from 1 (the first the catalog); `trailer` adds entries to the trailer.
std::filesystem::path write_objects(
    std::filesystem::path const&, std::vector<std::string> const& objects, std::string const& trailer);

// A one-page PDF of a few MiB at most whose page asks a reader for `inflated` bytes: its Flate content stream is that
// much text ("BT /F1 12 Tf 72 700 Td (word) Tj ET" again and again), or it shows a grey image of that many pixels.
enum class InflatingPage { Text, Image };
std::filesystem::path write_inflating_pdf(std::filesystem::path const&, InflatingPage, std::uint64_t inflated);

// As the renderer attaches a PDF: the shell stores a copy in the PDF store, then indexing registers it; answers the
// finished job.
nlohmann::json store_and_index(
    RunningEngine&, std::string const& paper_id, std::filesystem::path const& pdf, std::filesystem::path const& store);

}
