// Which look at a provider answers what: its status asks the program (again after 30 s, or when forced); a turn
// takes the last answer as it is, so no sign-in check stands between the question and the program.
#include "agent/providers.h"
#include <gtest/gtest.h>

using namespace fenk::engine;
using namespace std::chrono_literals;

TEST(AgentProviders, a_turn_takes_the_last_looks_answer_however_old_and_before_any_look_only_locates_the_program)
{
    std::vector<Look> looks;
    auto now = std::chrono::steady_clock::time_point {};
    auto signed_in = ProviderState::Ready;
    AgentProviders providers(
        std::nullopt,
        [&](AgentProgram const&, Look look) {
            looks.push_back(look);
            return Detection { look == Look::Locate ? ProviderState::Ready : signed_in, "/usr/bin/codex", {} };
        },
        [&] { return now; });

    auto const first = providers.can_run("codex");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.value(), "/usr/bin/codex");
    EXPECT_EQ(looks, std::vector { Look::Locate });

    signed_in = ProviderState::NotAuthenticated;
    providers.statuses("codex");
    now += 1h;
    looks.clear();
    auto const refused = providers.can_run("codex");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "Codex is not available: it is not signed in");
    EXPECT_TRUE(looks.empty());

    providers.statuses("codex"); // A status asked for 30 s or more after the last look looks again.
    EXPECT_EQ(looks, std::vector { Look::SignIn });
}
