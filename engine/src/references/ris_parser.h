#pragma once
// RIS as reference managers and databases export it: "TY  - " to "ER  - ", repeated AU and KW, fields running on
// over several lines, a byte-order mark, CRLF, and records without a blank line between them. Each record is kept as
// a BibTeX entry too: its type and tags mapped to BibTeX's types and fields.
#include "references/parsed_reference.h"
#include <optional>
#include <string_view>

namespace fenk::engine {

ParsedFile parse_ris(std::string_view);

// How a file writes its tags, told by its "TY" lines: some exports write them in lower case or indent every line.
struct RisTagStyle {
    bool lower_case = false;
    bool indented = false;
};

// The tag (in capitals) of a RIS tag line ("AU  - Smith", "ER -", "ER  -"): a letter and a letter or digit, blanks,
// "-", then a blank or the line's end. Lower-case and indented tags count only where `style` allows them.
std::optional<std::string> ris_tag(std::string_view line, RisTagStyle style = {});

// The style of the file's first "TY" line; nullopt when it has none.
std::optional<RisTagStyle> ris_tag_style(std::string_view text);

}
