#pragma once
// PDFs made by pdfTeX for the engine's tests, and their indexing as the renderer asks for it.
#include "running_engine.h"
#include <filesystem>
#include <string>

namespace fenk::engine::testing {

// <folder>/<name>.pdf, an article whose document body is `body`; with a `title`, the PDF's document information
// names it and two authors.
std::filesystem::path make_pdf(std::filesystem::path const& folder, std::string const& name, std::string const& body,
    std::string const& title = "");

// As the renderer attaches a PDF: the shell stores a copy in the PDF store, then indexing registers it; answers the
// finished job.
nlohmann::json store_and_index(
    RunningEngine&, std::string const& paper_id, std::filesystem::path const& pdf, std::filesystem::path const& store);

}
