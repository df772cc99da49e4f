#include "db/fair_mutex.h"
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace fenk::engine;

// Until `count` threads hold or wait for the mutex; a deadline, not a timing assertion.
static void wait_for_queue(FairMutex& mutex, std::uint64_t count)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (mutex.queued() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(mutex.queued(), count);
}

TEST(FairMutex, a_holder_that_locks_again_at_once_queues_behind_the_waiters)
{
    FairMutex mutex;
    std::string order;
    mutex.lock();
    std::thread waiter([&] {
        std::lock_guard guard(mutex);
        order += "waiter ";
    });
    wait_for_queue(mutex, 2);
    EXPECT_FALSE(mutex.try_lock());
    mutex.unlock();
    mutex.lock(); // As an import does between its batches.
    order += "holder";
    mutex.unlock();
    waiter.join();
    EXPECT_EQ(order, "waiter holder");
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}
