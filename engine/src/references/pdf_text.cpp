#include "references/pdf_text.h"
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <poppler-document.h>
#include <poppler-page.h>

namespace fenk::engine {

namespace {

std::string utf8(poppler::ustring const& text)
{
    auto const bytes = text.to_utf8();
    std::string out(bytes.begin(), bytes.end());
    return out.find_first_not_of(" \t\r\n") == std::string::npos ? std::string() : out;
}

}

bool has_pdf_signature(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    return head.find("%PDF-") != std::string::npos;
}

Result<std::string> file_sha256(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error { "cannot read the PDF: the file cannot be opened" };
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return Error { "cannot read the PDF: no SHA-256 digest available" };
    std::vector<char> chunk(1 << 20);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (in.gcount() > 0)
            EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad())
        return Error { "cannot read the PDF: reading the file failed" };
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int index = 0; index < length; ++index) {
        hex += digits[digest[index] >> 4];
        hex += digits[digest[index] & 0x0F];
    }
    return hex;
}

Result<PdfText> read_pdf_text(
    std::filesystem::path const& path, std::optional<int> page_limit, std::function<void(int, int)> const& progress)
{
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
    if (!document)
        return Error { "the PDF could not be read: the file is damaged or not a PDF" };
    if (document->is_locked())
        return Error { "the PDF could not be read: it is encrypted" };
    PdfText text;
    text.title = utf8(document->info_key("Title"));
    text.author = utf8(document->info_key("Author"));
    text.page_count = document->pages();
    auto const last = page_limit ? std::min(*page_limit, text.page_count) : text.page_count;
    for (int index = 0; index < last; ++index) {
        if (progress)
            progress(index + 1, text.page_count);
        std::unique_ptr<poppler::page> page(document->create_page(index));
        text.pages.push_back({ index + 1, page ? utf8(page->text()) : std::string() });
    }
    return text;
}

}
