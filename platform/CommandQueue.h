#pragma once
// Blocking queue of commands for a worker thread: the stand-in for a thread's own
// message queue.  Posting never fails, so callers need no retry loop.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace platform {

template <typename T>
class CommandQueue {
public:
    void post(T command)
    {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(command));
        }
        ready_.notify_one();
    }

    // Waits until a command arrives.
    T wait()
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !items_.empty(); });
        return take(lock);
    }

    // Waits at most `timeout`; empty when nothing came.
    std::optional<T> waitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, timeout, [&] { return !items_.empty(); }))
            return std::nullopt;
        return take(lock);
    }

    // Waits until a command arrives, `deadline` passes or wake() is called; empty unless
    // a command came.
    std::optional<T> waitUntil(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        ready_.wait_until(lock, deadline, [&] { return !items_.empty() || woken_; });
        woken_ = false;
        if (items_.empty())
            return std::nullopt;
        return take(lock);
    }

    // Ends the current or next waitUntil() without a command, so the waiter looks at its
    // clock again.
    void wake()
    {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        ready_.notify_one();
    }

    std::optional<T> tryTake()
    {
        std::unique_lock lock(mutex_);
        if (items_.empty())
            return std::nullopt;
        return take(lock);
    }

    size_t size() const
    {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        items_.clear();
    }

private:
    T take(std::unique_lock<std::mutex>&)
    {
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
    bool woken_ = false;
};

} // namespace platform
