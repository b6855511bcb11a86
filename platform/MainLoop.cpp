/*
 * Implements a loop on a virtual clock, in which time passes only in tick() and work runs only in
 * pumpPending(), posted tasks before due timers. The waiting and advancing methods alternate the
 * two. Posted tasks and watchers have their own mutexes, but the timer map has none, so timers
 * belong to the thread that pumps.
 */
#include "platform/MainLoop.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {
MainLoop* currentLoop = nullptr;
} // namespace

MainLoop& mainLoop()
{
    if (!currentLoop) {
        static ManualLoop fallback(true);
        currentLoop = &fallback;
    }
    return *currentLoop;
}

// The pointer is not owned, so the loop must outlive its use here. Passing null brings the
// fallback back at the next mainLoop() call.
void setMainLoop(MainLoop* loop) { currentLoop = loop; }

MainLoop::TimerId ManualLoop::startTimer(int intervalMs, std::function<void()> handler)
{
    // With an interval of 0 a timer would be due again at every pump, even with the clock standing
    // still.
    if (intervalMs < 1)
        intervalMs = 1;
    TimerId id = nextId_++;
    timers_[id] = Timer{intervalMs, now_ + intervalMs, std::move(handler)};
    return id;
}

void ManualLoop::stopTimer(TimerId id) { timers_.erase(id); }

void ManualLoop::post(std::function<void()> task)
{
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(task));
}

void ManualLoop::runPosted()
{
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(postMutex_);
        // Tasks run after the lock is released, so a task may itself post; what it posts waits for
        // the next pump.
        batch.swap(posted_);
    }
    for (auto& task : batch)
        task();
}

void ManualLoop::runDueTimers()
{
    // Collect ids first: handlers may start or stop timers.
    std::vector<TimerId> due;
    for (auto& [id, timer] : timers_)
        if (!timer.running && timer.due <= now_)
            due.push_back(id);
    for (TimerId id : due) {
        // Looked up afresh because an earlier handler in this round may have stopped this timer,
        // or pumped and already fired it.
        auto it = timers_.find(id);
        if (it == timers_.end() || it->second.running || it->second.due > now_)
            continue;
        // Counted from now, so missed periods are dropped: a 10 ms timer due at 10 but pumped at
        // 35 fires once and is next due at 45.
        it->second.due = now_ + it->second.intervalMs;
        it->second.running = true;
        auto handler = it->second.handler; // the timer may be stopped inside
        handler();
        it = timers_.find(id);
        if (it != timers_.end())
            it->second.running = false;
    }
}

void ManualLoop::pumpPending()
{
    runPosted();
    runDueTimers();
}

void ManualLoop::tick(int ms)
{
    // In lockstep every millisecond is seen, so no watcher's deadline is jumped over.
    for (int step = lockstep_ ? 1 : ms, done = 0; done < ms; done += step) {
        now_ += step;
        // The mutex is not recursive and stays held during the callbacks, so a watcher must not
        // call watchClock() or unwatchClock().
        std::lock_guard lock(watchMutex_);
        for (auto& [id, moved] : watchers_)
            moved();
    }
    if (realTime_)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool ManualLoop::waitWhilePumping(const std::function<bool()>& done, int timeoutMs)
{
    const int64_t end = now_ + timeoutMs;
    for (;;) {
        // Pumping and testing come before the deadline check, so a timeout of 0 still gets one
        // round.
        pumpPending();
        if (done())
            return true;
        if (now_ >= end)
            return false;
        tick(1);
    }
}

void ManualLoop::sleepMs(int ms)
{
    if (ms > 0)
        tick(ms);
}

int64_t ManualLoop::nowMs() { return now_; }

int ManualLoop::watchClock(std::function<void()> moved)
{
    std::lock_guard lock(watchMutex_);
    // Ids start at 1, which keeps them apart from the 0 that a real-time clock returns.
    const int id = nextWatchId_++;
    watchers_[id] = std::move(moved);
    return id;
}

void ManualLoop::unwatchClock(int id)
{
    std::lock_guard lock(watchMutex_);
    watchers_.erase(id);
}

void ManualLoop::advance(int ms)
{
    // Pumping after each millisecond lets a new 10 ms timer fire three times in advance(35), where
    // one jump would fire it once.
    for (int i = 0; i < ms; ++i) {
        tick(1);
        pumpPending();
    }
}

int ManualLoop::timerCount() const { return static_cast<int>(timers_.size()); }

} // namespace platform
