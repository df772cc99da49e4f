// libFuzzer target for the reference-file readers: any bytes must parse without a crash, a hang or unbounded
// memory, and what they give must export and read back.
#include "references/bibtex_parser.h"
#include "references/bibtex_writer.h"
#include "references/latex_text.h"
#include "references/reference_identity.h"
#include "references/ris_parser.h"
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    using namespace fenk::engine;
    (void)sniff_reference_format(text);
    (void)find_doi_in_text(text);
    (void)normalised_title(text);
    (void)decode_latex(text);
    (void)parse_ris(text);
    auto const file = parse_bibtex(text);
    std::vector<BibtexRecord> records;
    for (auto const& reference : file.references)
        for (auto const& type : { std::string(), reference.type }) // Made from the model, and written back whole.
            records.push_back({ "k", reference.title, reference.authors, reference.year, reference.venue,
                reference.doi, reference.url, reference.abstract, type, reference.fields });
    (void)parse_bibtex(write_bibtex(records));
    return 0;
}
