/*
 * Turns one evidence passage into the JSON object the passage-answering routes send, each box
 * written as l, t, r, b with a top-left origin.
 */
#include "references/evidence_json.h"

namespace fenk::engine {

nlohmann::json evidence_passage_json(EvidencePassage const& passage)
{
    // Starting from an explicit array makes a passage without boxes send [] rather than null.
    auto rects = nlohmann::json::array();
    for (auto const& box : passage.rects)
        rects.push_back({ { "l", box.left }, { "t", box.top }, { "r", box.right }, { "b", box.bottom },
            { "coord_origin", "TOPLEFT" } });
    return { { "text", passage.text }, { "matched_text", passage.matched_text }, { "citekey", passage.citekey },
        { "title", passage.title }, { "page_no", passage.page_no }, { "paper_id", passage.paper_id },
        { "file_id", passage.file_id }, { "rects", std::move(rects) }, { "confidence", passage.confidence } };
}

}
