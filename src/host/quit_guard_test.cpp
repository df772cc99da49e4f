/*
 * Drives the QuitGuard through the dispatcher's app_set_unsaved_edits and app_take_quit commands,
 * as the page would, against a fake host that records events. Every dispatcher here runs each job
 * at once on the calling thread, so a reply is set before dispatch returns.
 */
#include "commands/dispatcher.h"
#include "host/fake/fake_host.h"
#include "host/quit_guard.h"
#include <gtest/gtest.h>

using namespace fenk;
using nlohmann::json;

namespace {

// Sends `app_set_unsaved_edits` as the page does; answers the reply.
CommandReply tell_unsaved(Dispatcher& dispatcher, json arguments)
{
    std::optional<CommandReply> reply;
    dispatcher.dispatch({ "app_set_unsaved_edits", std::move(arguments), "main", [&](CommandReply r) { reply = r; } });
    return *reply;
}

}

TEST(QuitGuard, lets_a_quit_go_on_without_unsaved_work_and_asks_the_page_while_there_is_some)
{
    FakeHost host;
    ManagedState state;
    auto guard = std::make_shared<QuitGuard>();
    state.manage(guard);
    Dispatcher dispatcher(host, state, command_table(), [](auto job) { job(); });

    // Nothing was reported unsaved yet, so the quit goes on and no event is sent.
    EXPECT_FALSE(guard->ask_page(host));
    EXPECT_TRUE(host.events().empty());

    // A successful reply holds JSON, an error holds Error.
    ASSERT_TRUE(std::holds_alternative<json>(tell_unsaved(dispatcher, { { "unsaved", true } })));
    EXPECT_TRUE(guard->ask_page(host));
    ASSERT_EQ(host.events().size(), 1u);
    EXPECT_EQ(host.events()[0].window_label, "main");
    EXPECT_EQ(host.events()[0].event, "app:quit-requested");

    // Saved or discarded since: the next quit goes on.
    tell_unsaved(dispatcher, { { "unsaved", false } });
    EXPECT_FALSE(guard->ask_page(host));
    EXPECT_EQ(host.events().size(), 1u);
    // Asking the page never sets an exit code on the host.
    EXPECT_FALSE(host.exit_code) << "the host quits, not the guard";
}

TEST(QuitGuard, an_awaited_quit_key_is_claimed_once_by_the_page_or_the_shell_and_never_before_the_page_listens)
{
    FakeHost host;
    ManagedState state;
    auto guard = std::make_shared<QuitGuard>();
    state.manage(guard);
    Dispatcher dispatcher(host, state, command_table(), [](auto job) { job(); });
    auto const page_takes = [&] {
        std::optional<CommandReply> reply;
        dispatcher.dispatch({ "app_take_quit", json::object(), "main", [&](CommandReply r) { reply = r; } });
        return std::get<json>(*reply);
    };

    // A page still loading would never take the key.
    EXPECT_FALSE(guard->await_quit_key());
    EXPECT_EQ(page_takes(), false) << "a quit key the shell did not send";

    // Any report, even of nothing unsaved, marks the page as listening.
    tell_unsaved(dispatcher, { { "unsaved", false } });
    ASSERT_TRUE(guard->await_quit_key());
    // Set as if the window were finishing saves; taking the quit must clear it.
    host.finishing_saves = true;
    EXPECT_EQ(page_takes(), true);
    EXPECT_FALSE(host.finishing_saves) << "the page says it is finishing its saves from now on, not the window";
    EXPECT_FALSE(guard->claim_quit()) << "the shell's wait ends with the quit already the page's";

    ASSERT_TRUE(guard->await_quit_key());
    EXPECT_TRUE(guard->claim_quit());
    EXPECT_EQ(page_takes(), false) << "a key that came after the shell stopped waiting";
}

TEST(QuitGuard, refuses_a_flag_that_is_not_a_boolean)
{
    FakeHost host;
    ManagedState state;
    state.manage(std::make_shared<QuitGuard>());
    Dispatcher dispatcher(host, state, command_table(), [](auto job) { job(); });
    // The string "yes" is not taken as true; the command answers an error naming the field and the
    // command.
    auto const reply = tell_unsaved(dispatcher, { { "unsaved", "yes" } });
    ASSERT_TRUE(std::holds_alternative<Error>(reply));
    EXPECT_TRUE(std::get<Error>(reply).text.starts_with("invalid args `unsaved` for command `app_set_unsaved_edits`"))
        << std::get<Error>(reply).text;
}
