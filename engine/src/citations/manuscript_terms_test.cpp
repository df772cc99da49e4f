#include "citations/manuscript_terms.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

TEST(ManuscriptTerms, ranks_content_words_and_skips_markup_stop_words_and_short_words)
{
    auto const text = R"(\documentclass{article}
\usepackage{graphicx}
\begin{document}
\section{Graph Neural Networks}
Graph networks learn over graph structure; networks of Graph kind. % graph comment graph graph
This work uses \emph{message passing} as in \citep[see][p.~3]{kipf2017, velickovic2018} and \ref{fig:graphs}.
Müller's Müller approach.
\label{sec:networks}
\end{document})";
    EXPECT_EQ(content_words(text),
        (std::vector<std::string> { "graph", "networks", "müller", "neural", "learn", "structure", "kind", "work",
            "message", "passing", "approach" }));
    EXPECT_EQ(content_words("zebra zebra lion lion lion tiger", 2), (std::vector<std::string> { "lion", "zebra" }));
    for (auto const* blank : { "", "   ", "a an the of", "\\textbf{} % zebra", "that this with from" })
        EXPECT_TRUE(content_words(blank).empty()) << blank;
}

TEST(ManuscriptTerms, reads_keys_from_every_citing_command)
{
    struct Case {
        char const* text;
        std::set<std::string> keys;
    };
    Case const cases[] = {
        { "\\cite{a}", { "a" } },
        { "\\citep[p.~2]{ b , c }\\citet*{d}", { "b", "c", "d" } },
        { "\\parencite[see][12]{e} \\textcite{f} \\autocite {g,}", { "e", "f", "g" } },
        { "\\citeauthor{h} \\nocite{i}", { "h", "i" } },
        { "\\ref{j} \\cite", {} },
        { "\\cite{unclosed", { "unclosed" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(cited_keys(c.text), c.keys) << c.text;
}
