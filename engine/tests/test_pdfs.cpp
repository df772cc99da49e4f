/*
 * Makes PDF files for the engine tests in three ways: by running a LaTeX program on generated
 * source, by assembling PDF objects and their cross-reference table by hand, and by writing
 * compressed streams that inflate far beyond the file's own size. `write_pdf` and
 * `write_inflating_pdf` both end in `write_objects`, which numbers objects by their order in the
 * vector. `store_and_index` copies a PDF into `<store>/<paper_id>/paper.pdf`, authorises the store
 * through the shell route, and indexes the copy in the foreground. Failures are reported as gtest
 * expectations, so a test goes on after one.
 */
#include "test_pdfs.h"
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <zlib.h>

namespace fenk::engine::testing {

namespace fs = std::filesystem;

fs::path make_pdf(fs::path const& folder, std::string const& name, std::string const& body, std::string const& title)
{
    fs::create_directories(folder);
    // The `\pdfinfo` line is written only when a title is given.
    std::ofstream(folder / (name + ".tex"))
        << "\\documentclass{article}\n"
        << (title.empty() ? "" : "\\pdfinfo{/Title (" + title + ") /Author (Jane Doe and John Roe)}\n")
        << "\\begin{document}\n"
        << body << "\n\\end{document}\n";
    // The command changes into the folder so output lands beside the `.tex`. Batch mode with
    // halt-on-error makes a failed compile return non-zero instead of waiting for input.
    auto const command = "cd '" + folder.string() + "' && pdflatex -interaction=batchmode -halt-on-error '" + name
        + ".tex' > /dev/null 2>&1";
    // EXPECT, not ASSERT: the expected PDF path is returned even when the compile failed.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return folder / (name + ".pdf");
}

// `program` chooses which LaTeX executable compiles `source`, which is written unchanged.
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
    // Lines start at y = 740 and each moves down 1.5 times its font size; a 12-point line puts the
    // next at 722.
    double y = 740;
    for (auto const& [size, text] : made.lines) {
        content += "/F1 " + std::to_string(size) + " Tf 1 0 0 1 72 " + std::to_string(y) + " Tm (" + text + ") Tj\n";
        y -= size * 1.5;
    }
    content += "ET";
    // Glyph names no reader knows: text extraction gives the codes themselves.
    std::string differences;
    // Gives codes 1 to 31 the names `/g1` through `/g31` for the unmapped font.
    for (int code = 1; code < 32; ++code)
        differences += " /g" + std::to_string(code);
    // Objects are numbered by position from 1, so the `2 0 R`, `5 0 R` and `7 0 R` references
    // depend on this order. The metadata object is always written, but the catalog points to it
    // only when `xmp` is non-empty.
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
    return write_objects(path, objects, " /Info 7 0 R");
}

fs::path write_objects(fs::path const& path, std::vector<std::string> const& objects, std::string const& trailer)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (auto const& object : objects) {
        // The offset is recorded before the object is written. After the push, the object's number
        // equals the vector size, so the first object is 1.
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + object + "\nendobj\n";
    }
    auto const xref = pdf.size();
    // Entry 0 is the free-list head, so the table and `/Size` count one more than the objects.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto const offset : offsets) {
        auto number = std::to_string(offset);
        // Each offset is zero-padded to ten digits; offset 9 becomes `0000000009`.
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    // `startxref` gives the byte where the table begins.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + trailer + " >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << pdf;
    return path;
}

// A Flate stream of `copies` times `chunk`: the chunk is compressed once with its dictionary reset after it, so copies
// of its compressed block follow each other as one stream, and a file of a few MiB inflates to gigabytes.
static std::string repeated_flate(std::string const& chunk, std::uint64_t copies)
{
    z_stream deflating {};
    // Negative window bits give raw deflate with no per-block header, because the single zlib
    // header is written by hand below.
    deflateInit2(&deflating, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // `deflateBound` plus slack lets one `deflate` call hold the whole compressed chunk.
    std::string block(deflateBound(&deflating, chunk.size()) + 64, '\0');
    deflating.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    deflating.avail_in = static_cast<uInt>(chunk.size());
    deflating.next_out = reinterpret_cast<Bytef*>(block.data());
    deflating.avail_out = static_cast<uInt>(block.size());
    // The full flush also ends the output on a byte boundary, so the block can be appended byte
    // for byte.
    deflate(&deflating, Z_FULL_FLUSH);
    block.resize(block.size() - deflating.avail_out);
    deflateEnd(&deflating);
    // One chunk's checksum, combined once per copy, gives the whole stream's checksum without
    // inflating it.
    auto const chunk_sum = adler32(adler32(0, nullptr, 0), reinterpret_cast<Bytef const*>(chunk.data()),
        static_cast<uInt>(chunk.size()));
    auto sum = adler32(0, nullptr, 0);
    std::string stream = "\x78\x9c"; // The zlib header; then the blocks, a last empty one, and the checksum.
    for (std::uint64_t i = 0; i < copies; ++i) {
        stream += block;
        sum = adler32_combine(sum, chunk_sum, static_cast<z_off_t>(chunk.size()));
    }
    stream += std::string("\x03\x00", 2);
    // The checksum is appended most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        stream += static_cast<char>((sum >> shift) & 0xFF);
    return stream;
}

fs::path write_inflating_pdf(fs::path const& path, InflatingPage shape, std::uint64_t inflated)
{
    std::string content;
    std::string image;
    if (shape == InflatingPage::Text) {
        std::string chunk;
        // The chunk grows to just over 1 MiB. The copy count rounds down, so asking for 2^30 bytes
        // gives 1023 copies, and anything below one chunk gives zero.
        while (chunk.size() < (1u << 20))
            chunk += "BT /F1 12 Tf 72 700 Td (word) Tj ET\n";
        content = repeated_flate(chunk, inflated / chunk.size());
    } else {
        // A square grey image: rows of 50,000 pixels, 20 rows a chunk.
        std::uint64_t const side = 50000;
        // Rows are a multiple of 20 and at least 20. Asking for 10^9 bytes gives 20,000 rows of
        // one-byte pixels, 10^9 bytes inflated; asking for 100,000 gives 20.
        std::uint64_t const rows = std::max<std::uint64_t>(20, inflated / side / 20 * 20);
        image = repeated_flate(std::string(side * 20, '\x80'), rows / 20);
        // The page content only draws the image across the page, so it is compressed once.
        content = repeated_flate("q 612 0 0 792 0 0 cm /Im1 Do Q\n", 1);
        image = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height "
            + std::to_string(rows) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length "
            + std::to_string(image.size()) + " >>\nstream\n" + image + "\nendstream";
    }
    std::vector<std::string> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >>"
            + std::string(image.empty() ? "" : " /XObject << /Im1 6 0 R >>") + " >> >>",
        "<< /Length " + std::to_string(content.size()) + " /Filter /FlateDecode >>\nstream\n" + content
            + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    // The image becomes object 6, matching the `/Im1 6 0 R` reference on the page.
    if (!image.empty())
        objects.push_back(image);
    return write_objects(path, objects, "");
}

nlohmann::json store_and_index(
    RunningEngine& engine, std::string const& paper_id, fs::path const& pdf, fs::path const& store)
{
    // The copy sits at `<store>/<paper_id>/paper.pdf`, overwriting any earlier copy.
    auto const copy = store / paper_id / "paper.pdf";
    fs::create_directories(copy.parent_path());
    fs::copy_file(pdf, copy, fs::copy_options::overwrite_existing);
    // The store root is authorised through the shell route with the file token before indexing
    // reads from it.
    EXPECT_EQ(engine.shell("/v1/fs/authorize-store", { { "root", store.string() } })->status, 200);
    // With background off, the reply is the finished job, so its status can be checked at once.
    auto const job = json_body(engine.renderer("POST", "/v1/index/paper",
        nlohmann::json { { "paper_id", paper_id }, { "file_path", copy.string() }, { "background", false } }));
    EXPECT_EQ(job["status"], "completed") << job;
    return job;
}

}
