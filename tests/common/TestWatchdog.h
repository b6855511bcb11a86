#pragma once
// Bounds a whole test, its set-up and tear-down included: a test still running after
// `bound` is named on standard error and the program ends there.  A link test that waits
// for ever (a thread that never joins, a wait that never returns) then fails as itself,
// with what the program printed so far, instead of as the test program's time-out with
// nothing printed.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class TestWatchdog {
public:
    explicit TestWatchdog(std::chrono::seconds bound)
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "a test";
        thread_ = std::thread([this, bound, name] {
            std::unique_lock lock(mutex_);
            if (ended_.wait_for(lock, bound, [this] { return done_; }))
                return;
            std::fflush(stdout);
            std::fprintf(stderr, "\n%s has not ended after %lld s: it waits for something that never comes\n",
                         name.c_str(), static_cast<long long>(bound.count()));
            std::fflush(nullptr);
            std::abort();
        });
    }
    ~TestWatchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    TestWatchdog(const TestWatchdog&) = delete;
    TestWatchdog& operator=(const TestWatchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};
