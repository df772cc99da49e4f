#include "references/ask.h"
#include "http/body.h"
#include "references/evidence_json.h"

namespace fenk::engine {

Result<Question> question_of(Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return body.error();
    auto text = text_member(*body, "question");
    if (!text)
        return text.error();
    auto top_k = optional_integer_member(*body, "top_k");
    if (!top_k || (*top_k && (**top_k < 1 || **top_k > 100)))
        return Error { "top_k must be a whole number from 1 to 100", ErrorKind::InvalidInput };
    return Question { std::move(*text), static_cast<int>(top_k->value_or(10)) };
}

Reply answer(ReferenceStore& references, Question const& question, std::vector<std::string> const& paper_ids)
{
    auto passages = references.find_evidence(question.text, question.top_k, paper_ids);
    if (!passages)
        return Reply::failure(passages.error(), FailedAs::EngineError);
    auto items = nlohmann::json::array();
    for (auto const& passage : *passages)
        items.push_back(evidence_passage_json(passage));
    return Reply::json({ { "question", question.text }, { "passages", std::move(items) } });
}

}
