#include "pages/page_image.h"
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fenk::engine;

namespace {

// A one-page PDF of `width` × `height` points, drawing one line across it.
std::filesystem::path write_pdf(std::filesystem::path const& path, int width, int height)
{
    std::string const stream = "0 0 m " + std::to_string(width) + " " + std::to_string(height) + " l S";
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto const object = [&](std::string const& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height)
        + "] /Contents 4 0 R >>");
    object("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    auto const xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (auto const offset : offsets) {
        auto number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << pdf;
    return path;
}

std::uint32_t big_endian(std::string const& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}

TEST(PageImage, renders_a_page_at_108_dpi_and_a_huge_one_within_the_pixel_bound)
{
    auto const folder = std::filesystem::temp_directory_path() / ("page-image-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        int width, height; // Points.
        std::uint32_t pixels_wide, pixels_high;
    };
    Case const cases[] = {
        { 612, 792, 918, 1188 }, // Letter at 1.5 × 72 dpi.
        { 14400, 14400, 4000, 4000 }, // 200 inches square: 21600 pixels a side at 108 dpi.
        { 14400, 2000, 10733, 1490 }, // A long strip keeps its shape.
    };
    for (auto const& c : cases) {
        auto const pdf = write_pdf(
            folder / (std::to_string(c.width) + "x" + std::to_string(c.height) + ".pdf"), c.width, c.height);
        auto const png = render_page_png(pdf, 1);
        ASSERT_TRUE(png) << png.error().text;
        ASSERT_GT(png->size(), 24u);
        EXPECT_EQ(png->substr(12, 4), "IHDR");
        EXPECT_NEAR(big_endian(*png, 16), c.pixels_wide, c.pixels_wide / 100.0 + 1) << c.width << " × " << c.height;
        EXPECT_NEAR(big_endian(*png, 20), c.pixels_high, c.pixels_high / 100.0 + 1) << c.width << " × " << c.height;
        EXPECT_LE(static_cast<double>(big_endian(*png, 16)) * big_endian(*png, 20), largest_page_image_pixels);
    }
    std::filesystem::remove_all(folder);
}
