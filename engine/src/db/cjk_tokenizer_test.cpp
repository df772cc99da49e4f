/*
 * Runs the cjk tokenizer inside a real in-memory FTS5 table, querying it through full_text_query:
 * questions in Chinese, Japanese, Korean and English must find the rows holding their words, and
 * cjk_split must split a question the way indexing splits the text.
 */
#include "db/cjk_tokenizer.h"
#include "db/full_text_query.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

namespace {

// The table's chain runs cjk over porter over unicode61, the same argument shape create parses.
struct Index {
    sqlite3* db = nullptr;
    Index()
    {
        sqlite3_open(":memory:", &db);
        EXPECT_TRUE(register_cjk_tokenizer(db));
        exec("CREATE VIRTUAL TABLE t USING fts5 (text, tokenize = 'cjk porter unicode61 remove_diacritics 2')");
    }
    ~Index() { sqlite3_close(db); }
    void exec(std::string const& sql)
    {
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    // The rowids matching `query`, in order.
    std::vector<int> match(std::string const& query)
    {
        std::vector<int> rows;
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT rowid FROM t WHERE t MATCH ?1 ORDER BY rowid", -1, &select, nullptr);
        sqlite3_bind_text(select, 1, query.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(select) == SQLITE_ROW)
            rows.push_back(sqlite3_column_int(select, 0));
        sqlite3_finalize(select);
        return rows;
    }
};

}

TEST(CjkTokenizer, finds_words_inside_runs_written_without_blanks_and_keeps_stemming_the_rest)
{
    Index index;
    index.exec("INSERT INTO t (rowid, text) VALUES (1, '本文提出了一种新的推荐系统方法，用于GPU加速。'), "
               "(2, '歩行者の安全を確保するための研究'), (3, 'Recommender systems rank items'), "
               "(4, '추천 시스템의 평가'), (5, '推荐')");
    struct Case {
        std::string question;
        std::vector<int> rows;
    };
    // Questions' words are joined with OR, so 系统推荐 still finds both rows. 시스템 matches row 4
    // through the pairs 시스 and 스템 taken from the token 시스템의, and "the system" finds row 3 through
    // porter's stemming of systems.
    Case const cases[] = {
        { "推荐", { 1, 5 } },
        { "推荐系统是什么？", { 1, 5 } },
        { "歩行者", { 2 } },
        { "GPU加速", { 1 } },
        { "the system", { 3 } },
        { "시스템", { 4 } },
        { "系统推荐", { 1, 5 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(index.match(full_text_query(c.question)), c.rows) << c.question;
    // A phrase of pairs holds them in order.
    EXPECT_EQ(index.match("\"推荐系统\""), std::vector<int>({ 1 }));
    EXPECT_EQ(index.match("\"系统推荐\""), std::vector<int>());
}

TEST(CjkTokenizer, splits_a_question_as_it_splits_the_text)
{
    EXPECT_EQ(cjk_split("推荐系统"), std::vector<std::string>({ "推荐", "荐系", "系统" }));
    EXPECT_EQ(cjk_split("gpu加速"), std::vector<std::string>({ "gpu", "加速" }));
    EXPECT_EQ(cjk_split("书"), std::vector<std::string>({ "书" }));
    // The full-width comma is a Break, so 推荐 and 系统 become separate terms, and Model comes out
    // lowercased.
    EXPECT_EQ(full_text_query("推荐，系统 Model"), R"("推荐" OR "系统" OR "model")");
}
