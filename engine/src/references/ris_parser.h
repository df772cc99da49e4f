#pragma once
// RIS as reference managers and databases export it: "TY  - " to "ER  - ", repeated AU and KW, fields running on
// over several lines, a byte-order mark, CRLF, and records without a blank line between them.
#include "references/parsed_reference.h"
#include <string_view>

namespace fenk::engine {

ParsedFile parse_ris(std::string_view);

// Whether the line is a RIS tag line ("AU  - Smith"): two capitals or a capital and a digit, two blanks, "-".
bool is_ris_tag_line(std::string_view line);

}
