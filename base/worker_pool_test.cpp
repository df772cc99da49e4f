/*
 * Checks how WorkerPool grows, shrinks and reports failures. Each test holds its jobs on one
 * shared future, so the threads stay busy until the test sets the promise. The tests show four
 * things. A job posted while every thread is blocked still runs, because the pool adds a thread.
 * Growth stops at `limit` and later jobs wait in the queue. Threads above `base` end after
 * `idle_limit`, and a job's exception reaches the failure callback as its message. With
 * `grow_after`, a stream of short jobs keeps the base threads, while jobs that block still get new
 * threads.
 */
#include "base/worker_pool.h"
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <latch>

using namespace fenk;
using namespace std::chrono_literals;

TEST(WorkerPool, a_job_never_waits_behind_blocked_ones)
{
    WorkerPool pool({ .base = 2, .limit = 100 });
    std::promise<void> release;
    // The future is shared so that every job holds its own copy, and all 64 wake on one set_value;
    // a plain future could be waited on only once.
    auto released = release.get_future().share();
    // The latch reaches zero only when all 64 jobs are running at the same time. With a base of 2,
    // that needs the pool to have grown to at least 64 threads.
    std::latch blocked(64);
    for (int i = 0; i < 64; ++i)
        pool.post([&blocked, released] {
            blocked.count_down();
            released.wait();
        });
    blocked.wait(); // All 64 run at once: each got a thread.
    std::promise<void> ran;
    pool.post([&] { ran.set_value(); });
    // The 60 s bound turns a job stuck behind the blocked ones into a test failure instead of a
    // test that hangs.
    EXPECT_EQ(ran.get_future().wait_for(60s), std::future_status::ready);
    // The promise is set before the pool goes out of scope; otherwise the blocked jobs never
    // return.
    release.set_value();
}

TEST(WorkerPool, stops_growing_at_its_limit_and_queues_the_rest)
{
    // Declared outside the pool's scope so the count can be read after the destructor has run.
    std::atomic<int> done = 0;
    {
        WorkerPool pool({ .base = 1, .limit = 3 });
        std::promise<void> release;
        auto released = release.get_future().share();
        for (int i = 0; i < 10; ++i)
            pool.post([&done, released] {
                released.wait();
                ++done;
            });
        // Ten jobs against a limit of 3: three threads each block on `released`, and the other
        // seven wait in the queue.
        EXPECT_EQ(pool.thread_count(), 3u);
        release.set_value();
    } // The destructor finishes every queued job.
    EXPECT_EQ(done, 10);
}

TEST(WorkerPool, spare_threads_end_when_idle_and_failures_are_reported)
{
    std::promise<std::string> failure;
    WorkerPool pool(
        { .base = 1, .limit = 4, .idle_limit = 20ms }, [&](std::string const& text) { failure.set_value(text); });
    std::latch started(4);
    std::promise<void> release;
    auto released = release.get_future().share();
    for (int i = 0; i < 4; ++i)
        pool.post([&started, released] {
            started.count_down();
            released.wait();
        });
    started.wait();
    EXPECT_EQ(pool.thread_count(), 4u);
    release.set_value();
    // After release, the three spare threads go idle and each ends after 20 ms; the base thread
    // stays.
    while (pool.thread_count() > 1)
        std::this_thread::sleep_for(5ms);

    // The exception's what() text, "boom", is what the callback receives.
    pool.post([] { throw std::runtime_error("boom"); });
    EXPECT_EQ(failure.get_future().get(), "boom");
}

TEST(WorkerPool, with_a_growth_delay_only_jobs_that_block_start_threads)
{
    {
        // A burst of short jobs keeps the queue moving: the threads there are run it.
        WorkerPool pool({ .base = 2, .limit = 100, .grow_after = 1s });
        std::latch done(10000);
        for (int i = 0; i < 10000; ++i)
            pool.post([&done] { done.count_down(); });
        done.wait();
        EXPECT_EQ(pool.thread_count(), 2u);
    }
    // Jobs that block hold the queue still for more than 5 ms, so the pool adds threads for them.
    WorkerPool pool({ .base = 2, .limit = 100, .grow_after = 5ms });
    std::promise<void> release;
    auto released = release.get_future().share();
    std::latch blocked(16);
    for (int i = 0; i < 16; ++i)
        pool.post([&blocked, released] {
            blocked.count_down();
            released.wait();
        });
    blocked.wait(); // All 16 run at once: the queue stood still, so each got a thread.
    std::promise<void> ran;
    pool.post([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(60s), std::future_status::ready);
    release.set_value();
}
