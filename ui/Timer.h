#pragma once
// A form's timer.  It fires on the main loop (platform::mainLoop(), so tests drive it
// with a ManualLoop), and its handler is never re-entered while it runs.

#include "platform/MainLoop.h"
#include "ui/Control.h"

namespace ui {

class Timer {
public:
    explicit Timer(int intervalMs = 1000, bool enabled = true);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    NotifyEvent OnTimer;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    int Interval() const { return interval_; }
    void SetInterval(int ms);

    // Runs the handler once, as a tick would (guarded the same way).
    void Fire();

private:
    void start();
    void stop();
    int interval_;
    bool enabled_;
    bool running_ = false;
    platform::MainLoop* loop_ = nullptr;
    platform::MainLoop::TimerId id_ = 0;
};

} // namespace ui
