#pragma once
// A question asked of the indexed passages of chosen papers, as a review and a manuscript answer it.
#include "http/reply.h"
#include "http/request.h"
#include "references/store.h"
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fenk::engine {

struct Question {
    std::string text;
    int top_k = 10;
};

// The body {question R, top_k: 1–100, default 10}. Errors: those of parse_object, "question is required", "question
// must be a text", "top_k must be a whole number from 1 to 100".
Result<Question> question_of(Request const&);

// {question, passages}: the papers' passages that best match the question, best first.
Reply answer(ReferenceStore&, Question const&, std::vector<std::string> const& paper_ids);

}
