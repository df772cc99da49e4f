#include "db/erase_gate.h"
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace fenk;
using namespace fenk::engine;
using namespace std::chrono_literals;

TEST(EraseGate, stops_running_work_and_erases_once_it_has_ended)
{
    EraseGate gate;
    auto const noted = gate.erases_so_far();
    std::promise<void> asked;
    std::promise<void> ended;
    std::thread work([&] {
        auto pass = gate.enter();
        pass.on_stop([&] { asked.set_value(); });
        ended.set_value();
        asked.get_future().wait(); // As a turn waits for its next chunk, until the stop wakes it.
        EXPECT_TRUE(pass.stopped());
    });
    ended.get_future().wait();
    bool erased = false;
    auto const done = gate.erase(1min, [&]() -> Result<void> {
        erased = true;
        return {};
    });
    work.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(erased);
    // Work that noted the count before the erase and writes after it was overtaken.
    auto const later = gate.enter();
    EXPECT_FALSE(later.stopped());
    EXPECT_TRUE(later.overtaken(noted));
    EXPECT_FALSE(later.overtaken(gate.erases_so_far()));
}

TEST(EraseGate, erases_nothing_while_work_has_not_ended_and_opens_again)
{
    EraseGate gate;
    std::optional<EraseGate::Pass> held(gate.enter());
    bool told = false;
    held->on_stop([&] { told = true; });
    bool erased = false;
    auto const done = gate.erase(0ms, [&]() -> Result<void> {
        erased = true;
        return {};
    });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text, "running work did not stop in time: try again shortly");
    EXPECT_FALSE(erased);
    EXPECT_TRUE(told);
    EXPECT_TRUE(held->stopped());
    held.reset();
    auto const again = gate.enter(); // Not waiting for an erase that gave up.
    EXPECT_FALSE(again.stopped());
}
