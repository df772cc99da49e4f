#include "commands/dispatcher.h"
#include "host/fake/fake_host.h"
#include <gtest/gtest.h>

using namespace fenk;
using nlohmann::json;

TEST(ClearWebData, the_page_s_command_answers_once_the_web_view_removed_its_data_or_why_it_did_not)
{
    FakeHost host;
    ManagedState state;
    Dispatcher dispatcher(host, state, command_table(), [](auto job) { job(); });
    auto clear = [&] {
        std::optional<CommandReply> reply;
        dispatcher.dispatch({ "app_clear_web_data", json::object(), "main", [&](CommandReply r) { reply = r; } });
        return *reply;
    };

    auto const cleared = clear();
    ASSERT_TRUE(std::holds_alternative<json>(cleared));
    EXPECT_TRUE(std::get<json>(cleared).is_null());
    EXPECT_EQ(host.web_data_cleared, 1);

    host.clear_web_data_error = "cannot remove the web view's data: disk is read-only";
    auto const refused = clear();
    ASSERT_TRUE(std::holds_alternative<Error>(refused));
    EXPECT_EQ(std::get<Error>(refused).text, "cannot remove the web view's data: disk is read-only");
}
