/*
 * Checks that FifoLock serves waiters in arrival order: the main thread holds the lock while five
 * threads queue one at a time, then releases it, and the threads record the order in which they
 * got it.
 */
#include "versions/version_lock.h"
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace fenk;

TEST(FifoLock, waiters_get_the_lock_in_the_order_they_asked)
{
    FifoLock lock;
    std::mutex order_mutex;
    std::vector<int> order;
    std::vector<std::thread> threads;
    lock.lock();
    for (int i = 0; i < 5; ++i) {
        threads.emplace_back([&, i] {
            std::lock_guard hold(lock);
            std::lock_guard record(order_mutex);
            order.push_back(i);
        });
        // Line each thread up behind the previous one before starting the next.
        while (lock.waiting() != static_cast<std::uint64_t>(i + 1))
            std::this_thread::yield();
    }
    // From here the queue drains ticket by ticket, so the recorded order must be 0 to 4.
    lock.unlock();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ(lock.waiting(), 0u);
}
