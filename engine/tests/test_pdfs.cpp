#include "test_pdfs.h"
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace fenk::engine::testing {

namespace fs = std::filesystem;

fs::path make_pdf(fs::path const& folder, std::string const& name, std::string const& body, std::string const& title)
{
    fs::create_directories(folder);
    std::ofstream(folder / (name + ".tex"))
        << "\\documentclass{article}\n"
        << (title.empty() ? "" : "\\pdfinfo{/Title (" + title + ") /Author (Jane Doe and John Roe)}\n")
        << "\\begin{document}\n"
        << body << "\n\\end{document}\n";
    auto const command = "cd '" + folder.string() + "' && pdflatex -interaction=batchmode -halt-on-error '" + name
        + ".tex' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return folder / (name + ".pdf");
}

nlohmann::json store_and_index(
    RunningEngine& engine, std::string const& paper_id, fs::path const& pdf, fs::path const& store)
{
    auto const copy = store / paper_id / "paper.pdf";
    fs::create_directories(copy.parent_path());
    fs::copy_file(pdf, copy, fs::copy_options::overwrite_existing);
    EXPECT_EQ(engine.shell("/v1/fs/authorize-store", { { "root", store.string() } })->status, 200);
    auto const job = json_body(engine.renderer("POST", "/v1/index/paper",
        nlohmann::json { { "paper_id", paper_id }, { "file_path", copy.string() }, { "background", false } }));
    EXPECT_EQ(job["status"], "completed") << job;
    return job;
}

}
