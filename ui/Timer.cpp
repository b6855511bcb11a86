/*
 * Runs OnTimer from a main-loop timer that is registered only while the object is enabled with a
 * positive interval.
 */
#include "ui/Timer.h"

namespace ui {

Timer::Timer(int intervalMs, bool enabled) : interval_(intervalMs), enabled_(false)
{
    SetEnabled(enabled);
}

Timer::~Timer() { stop(); }

void Timer::start()
{
    if (id_ || interval_ <= 0)
        return;
    loop_ = &platform::mainLoop();
    id_ = loop_->startTimer(interval_, [this] { Fire(); });
}

void Timer::stop()
{
    if (id_ && loop_)
        loop_->stopTimer(id_);
    id_ = 0;
    loop_ = nullptr;
}

void Timer::SetEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    if (on)
        start();
    else
        stop();
}

void Timer::SetInterval(int ms)
{
    if (ms == interval_)
        return;
    interval_ = ms;
    if (enabled_) {
        // start() does nothing while an id is held, so stop() must come first.
        stop();
        start();
    }
}

void Timer::Fire()
{
    // A tick that arrives while the handler runs, say from a nested event loop, is dropped and not
    // queued.
    if (running_ || !OnTimer)
        return;
    running_ = true;
    OnTimer(nullptr);
    running_ = false;
}

} // namespace ui
