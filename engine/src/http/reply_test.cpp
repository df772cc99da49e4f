/*
 * Checks that every error kind maps to its HTTP status with a {"detail": text} JSON body. It also
 * checks that the engine-error wording is added only to Failed errors.
 */
#include "http/reply.h"
#include <gtest/gtest.h>

using namespace fenk;
using namespace fenk::engine;

TEST(ReplyFailure, answers_the_status_of_the_kind_with_the_text_as_detail)
{
    struct Case {
        ErrorKind kind;
        int status;
    };
    Case const cases[] = {
        { ErrorKind::Failed, 500 },
        { ErrorKind::InvalidInput, 400 },
        { ErrorKind::Denied, 403 },
        { ErrorKind::NotFound, 404 },
        { ErrorKind::Conflict, 409 },
        { ErrorKind::TooLarge, 413 },
        { ErrorKind::Unprocessable, 422 },
        { ErrorKind::Unavailable, 503 },
    };
    for (auto const& c : cases) {
        // The same text is used for every kind, so the body must not change with the status.
        auto const reply = Reply::failure(Error { "file not found", c.kind });
        EXPECT_EQ(reply.status, c.status) << static_cast<int>(c.kind);
        EXPECT_EQ(reply.content_type, "application/json; charset=utf-8");
        EXPECT_EQ(reply.body, R"({"detail":"file not found"})");
    }
}

TEST(ReplyFailure, marks_only_failed_operations_as_the_engine_s_own_when_asked)
{
    struct Case {
        Error error;
        FailedAs failed_as;
        int status;
        std::string_view body;
    };
    Case const cases[] = {
        { { "disk I/O error" }, FailedAs::Cause, 500, R"({"detail":"disk I/O error"})" },
        { { "disk I/O error" }, FailedAs::EngineError, 500, R"({"detail":"internal engine error: disk I/O error"})" },
        { { "title is required", ErrorKind::InvalidInput }, FailedAs::EngineError, 400,
            R"({"detail":"title is required"})" },
        { { "another manuscript already uses this folder", ErrorKind::Conflict }, FailedAs::EngineError, 409,
            R"({"detail":"another manuscript already uses this folder"})" },
    };
    for (auto const& c : cases) {
        auto const reply = Reply::failure(c.error, c.failed_as);
        EXPECT_EQ(reply.status, c.status) << c.error.text;
        EXPECT_EQ(reply.body, c.body);
    }
}
