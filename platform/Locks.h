#pragma once
// Recursive locks: the stand-in for critical sections.  Some holders only try
// the lock and skip their work when it is taken, so both forms are offered.

#include <mutex>

namespace platform {

class RecursiveLock {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool tryLock() { return mutex_.try_lock(); }

    // std::lockable spelling, so std::lock_guard / std::unique_lock work.
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds the lock only when it could be taken without waiting.
class TryGuard {
public:
    explicit TryGuard(RecursiveLock& lock) : lock_(lock), owned_(lock.tryLock()) {}
    ~TryGuard()
    {
        if (owned_)
            lock_.unlock();
    }
    TryGuard(const TryGuard&) = delete;
    TryGuard& operator=(const TryGuard&) = delete;

    explicit operator bool() const { return owned_; }
    bool owns() const { return owned_; }

private:
    RecursiveLock& lock_;
    bool owned_;
};

} // namespace platform
