// Suggestions and passages over a small library in a real SQLite file, its pages stored as indexing stores them.
#include "citations/store.h"
#include "db/migrations.h"
#include "references/store.h"
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fenk::engine;
namespace fs = std::filesystem;

namespace {

// A fresh library per test, in a folder named after the process id so concurrent test processes
// keep apart; it is emptied before use and removed after, and both stores share the one Database.
struct Library {
    fs::path folder = fs::temp_directory_path() / ("fenk-citations-" + std::to_string(::getpid()));
    std::unique_ptr<Database> database;
    std::unique_ptr<ReferenceStore> references;
    std::unique_ptr<CitationStore> citations;

    Library()
    {
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Opening applies the engine's migrations, so every table the stores use exists before the
        // first add; `value()` makes the test stop if opening fails.
        database = std::move(Database::open(folder / "engine.sqlite3", engine_migrations()).value());
        references = std::make_unique<ReferenceStore>(*database);
        citations = std::make_unique<CitationStore>(*database);
    }
    ~Library() { fs::remove_all(folder); }

    // A paper with an abstract and, when given, indexed pages of text.
    Reference add(std::string const& title, std::string const& abstract, std::vector<std::string> const& pages = {})
    {
        NewReference input;
        input.title = title;
        input.authors = { "Ada Lovelace" };
        input.year = 2020;
        input.abstract = abstract;
        // `add` returns a pair whose first member is the stored Reference, carrying the paper_id
        // and citekey the assertions compare.
        auto paper = references->add(input).value().first;
        if (!pages.empty()) {
            // The PDF never exists on disk: the path only has to be the same in the queueing and
            // the storing call.
            auto const path = (folder / (paper.paper_id + ".pdf")).string();
            EXPECT_TRUE(references->queue_indexing(paper.paper_id, path, "sha"));
            std::vector<PageText> texts;
            for (std::size_t index = 0; index < pages.size(); ++index)
                texts.push_back({ static_cast<int>(index) + 1, pages[index], {} });
            EXPECT_TRUE(references->store_pages(paper.paper_id, path, texts, ""));
        }
        return paper;
    }

    // Unrelated papers, so that the words of a test are rare enough for bm25 to weigh them.
    void add_unrelated(int count)
    {
        for (int index = 0; index < count; ++index)
            add("Compilers " + std::to_string(index), "Parsing and code generation.",
                { "Registers and instruction selection.", "Loop unrolling pays off.", "Types check programs." });
    }
};

// Reduces suggestions to their paper ids in ranked order, so one ASSERT_EQ checks both membership
// and ranking.
std::vector<std::string> ids(std::vector<Suggestion> const& suggestions)
{
    std::vector<std::string> out;
    for (auto const& suggestion : suggestions)
        out.push_back(suggestion.paper_id);
    return out;
}

}

TEST(CitationSuggestions, rank_papers_by_their_metadata_and_indexed_text_and_leave_cited_ones_out)
{
    Library library;
    auto const zebras = library.add("Zebra Migration Patterns", "How zebra herds cross the savanna.",
        { "Zebra herds migrate across the savanna. Savanna grasses feed the zebra herds." });
    auto const lions = library.add("Lion Hunting", "Lions hunt at night.", { "Lions sometimes chase zebra herds." });
    auto const pages_only = library.add("Untitled Notes", "Nothing here.", { "Savanna rainfall and zebra herds." });
    library.add_unrelated(4);

    std::vector<std::string> const words = { "zebra", "herds", "savanna", "migrate" };
    auto const found = library.citations->suggest(words, {}, 5);
    ASSERT_TRUE(found);
    // The ranking follows how many words each paper holds and where: zebras has all four across
    // title, abstract and page; pages_only has zebra, herds and savanna on its page alone; lions
    // has only zebra and herds. The unrelated compilers papers match nothing and are absent.
    ASSERT_EQ(ids(*found), (std::vector { zebras.paper_id, pages_only.paper_id, lions.paper_id }));
    EXPECT_EQ(found->front().citekey, zebras.citekey);
    EXPECT_EQ(found->front().title, "Zebra Migration Patterns");
    EXPECT_EQ(found->front().matched_words, words);
    EXPECT_EQ(found->back().matched_words, (std::vector<std::string> { "zebra", "herds" }));
    EXPECT_GT(found->front().score, found->back().score);

    // Leaving out the top paper by citekey drops only it; the rest keep their relative order.
    auto const without = library.citations->suggest(words, { zebras.citekey }, 5);
    ASSERT_TRUE(without);
    EXPECT_EQ(ids(*without), (std::vector { pages_only.paper_id, lions.paper_id }));
    // top_k caps the count even though three papers match.
    EXPECT_EQ(library.citations->suggest(words, {}, 1)->size(), 1u);

    // Words are quoted terms: FTS5 syntax in them is only text, and no word means no search.
    for (auto const& hostile : std::vector<std::vector<std::string>> {
             { "zebra\"", "OR" }, { "NEAR(zebra" }, { "title:zebra" }, { "zebra*" }, { "-zebra" } }) {
        // Each list still holds zebra once its operators, quotes and column prefix are read as
        // plain text, so a non-empty result shows the word was searched as a term rather than
        // parsed as query syntax.
        auto const result = library.citations->suggest(hostile, {}, 5);
        ASSERT_TRUE(result) << hostile[0] << ": " << result.error().text;
        EXPECT_FALSE(result->empty()) << hostile[0];
    }
    // No words gives an empty list, not an error: the dereference would fail on an error result.
    EXPECT_TRUE(library.citations->suggest({}, {}, 5)->empty());
}

TEST(ManuscriptPassages, take_the_best_matches_of_each_paper_else_its_first_passages)
{
    Library library;
    library.add_unrelated(4);
    // Pages 1, 3 and 5 hold both graph and networks, page 4 only networks, and page 2 neither, so
    // the best three are exactly 1, 3 and 5 whatever their order.
    auto const matching = library.add("Paper", "",
        { "Graph networks pass messages.", "Unrelated words only.", "Graphs again: graph networks.", "Networks only.",
            "Graph networks a third time." });
    // No page of this paper matches, so it falls back to its first passages in page order; it has
    // two, below the limit of three.
    auto const other = library.add("Other", "", { "First passage.", "Second passage." });
    // With no indexed pages it has no passages, and its id is left out of the map entirely.
    auto const unindexed = library.add("Unindexed", "");

    auto const passages = library.references->top_passages(
        { matching.paper_id, other.paper_id, unindexed.paper_id }, "Graph Networks", 3);
    ASSERT_TRUE(passages);
    auto const& best = passages->at(matching.paper_id);
    ASSERT_EQ(best.size(), 3u);
    for (auto const& passage : best) // Both words beat one; no word is no match.
        EXPECT_TRUE(passage.page_no == 1 || passage.page_no == 3 || passage.page_no == 5) << passage.text;
    EXPECT_EQ(passages->at(other.paper_id).size(), 2u);
    EXPECT_EQ(passages->at(other.paper_id)[0].text, "First passage.");
    EXPECT_EQ(passages->at(other.paper_id)[1].page_no, 2);
    EXPECT_FALSE(passages->contains(unindexed.paper_id));
}
