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

fs::path latex_pdf(fs::path const& folder, std::string const& name, std::string const& source, std::string const& program)
{
    fs::create_directories(folder);
    std::ofstream(folder / (name + ".tex")) << source;
    auto const command = "cd '" + folder.string() + "' && " + program + " -interaction=batchmode -halt-on-error '" + name
        + ".tex' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return folder / (name + ".pdf");
}

fs::path write_pdf(fs::path const& path, HandMadePdf const& made)
{
    std::string content = "BT\n";
    double y = 740;
    for (auto const& [size, text] : made.lines) {
        content += "/F1 " + std::to_string(size) + " Tf 1 0 0 1 72 " + std::to_string(y) + " Tm (" + text + ") Tj\n";
        y -= size * 1.5;
    }
    content += "ET";
    // Glyph names no reader knows: text extraction gives the codes themselves.
    std::string differences;
    for (int code = 1; code < 32; ++code)
        differences += " /g" + std::to_string(code);
    std::vector<std::string> objects {
        "<< /Type /Catalog /Pages 2 0 R" + std::string(made.xmp.empty() ? "" : " /Metadata 6 0 R") + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        made.unmapped
            ? "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding /Differences [1"
                + differences + "] >> >>"
            : "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(made.xmp.size()) + " >>\nstream\n" + made.xmp
            + "\nendstream",
        "<< " + made.info + " >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (auto const& object : objects) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + object + "\nendobj\n";
    }
    auto const xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto const offset : offsets) {
        auto number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 7 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << pdf;
    return path;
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
