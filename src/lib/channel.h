/*
 * Producers block in send while the deque is full, consumers block in receive while it is empty,
 * and each successful push or pop wakes one waiter of the other side. After close, send and
 * try_send refuse new items, but receive and receive_until still hand out what is queued until the
 * deque is empty. A capacity of zero makes try_send always fail and send wait until close.
 */
#pragma once
// A bounded multi-producer channel: mutex + two condition variables. Closing wakes every waiter.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace fenk {

template <typename T> class Channel {
public:
    explicit Channel(std::size_t capacity)
        : m_capacity(capacity)
    {
    }

    // Waits while the channel is full; false when it is closed.
    bool send(T value)
    {
        std::unique_lock lock(m_mutex);
        m_not_full.wait(lock, [&] { return m_closed || m_items.size() < m_capacity; });
        if (m_closed)
            return false;
        m_items.push_back(std::move(value));
        m_not_empty.notify_one();
        return true;
    }

    // False when full or closed.
    bool try_send(T value)
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || m_items.size() >= m_capacity)
            return false;
        m_items.push_back(std::move(value));
        m_not_empty.notify_one();
        return true;
    }

    // Waits for an item; nothing once the channel is closed and drained.
    std::optional<T> receive()
    {
        std::unique_lock lock(m_mutex);
        m_not_empty.wait(lock, [&] { return m_closed || !m_items.empty(); });
        return take(lock);
    }

    // Same as receive, but it also gives nothing when the deadline passes with the deque still
    // empty and the channel open.
    std::optional<T> receive_until(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        m_not_empty.wait_until(lock, deadline, [&] { return m_closed || !m_items.empty(); });
        return take(lock);
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_not_empty.notify_all();
        m_not_full.notify_all();
    }

    bool is_closed() const
    {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

private:
    // The lock parameter is never used; callers must already hold m_mutex. An item is still
    // returned after close, so a drain finishes before the nothing arrives.
    std::optional<T> take(std::unique_lock<std::mutex>&)
    {
        if (m_items.empty())
            return std::nullopt;
        T value = std::move(m_items.front());
        m_items.pop_front();
        m_not_full.notify_one();
        return value;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_not_empty;
    std::condition_variable m_not_full;
    std::deque<T> m_items;
    std::size_t m_capacity;
    bool m_closed = false;
};

}
