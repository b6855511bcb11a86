#pragma once
// The main-loop seam: timers that fire on the main thread, posting work to the main
// thread, pumping pending events from inside a long operation, and waiting while
// pumping.  The program backs it with Qt; core tests back it with ManualLoop, whose
// clock they drive themselves.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

class MainLoop {
public:
    using TimerId = int;
    virtual ~MainLoop() = default;

    // A repeating timer.  Its handler is never re-entered: while it runs (and pumps),
    // that timer does not fire again.
    virtual TimerId startTimer(int intervalMs, std::function<void()> handler) = 0;
    virtual void stopTimer(TimerId id) = 0;

    // Thread-safe: `task` runs on the main thread at its next pump.
    virtual void post(std::function<void()> task) = 0;

    // Runs whatever is due now (posted tasks, expired timers), then returns.
    virtual void pumpPending() = 0;

    // Pumps until `done` holds or `timeoutMs` has passed; returns whether `done` held.
    virtual bool waitWhilePumping(const std::function<bool()>& done, int timeoutMs) = 0;

    // Blocks the main thread without pumping.
    virtual void sleepMs(int ms) = 0;

    // Monotonic milliseconds; any thread may read them.
    virtual int64_t nowMs() = 0;

    // For another thread keeping deadlines on this loop's clock.  A clock that runs in
    // real time returns 0: a waiter may sleep until its deadline.  A clock moved by hand
    // calls `moved` (on the thread moving it) after every step, so a waiter looks again,
    // and returns the id to unwatch with.
    virtual int watchClock(std::function<void()> moved)
    {
        (void)moved;
        return 0;
    }
    virtual void unwatchClock(int id) { (void)id; }
    // True when a watcher should finish what fell due before the clock moves on, so
    // another thread keeps step with a clock moved by hand.
    virtual bool lockstep() const { return false; }
};

// The loop the program runs on.  Until set, a ManualLoop in real-time mode.
MainLoop& mainLoop();
void setMainLoop(MainLoop* loop);

// Deterministic loop for tests.  Time is virtual: it moves only through advance(),
// waitWhilePumping() and sleepMs().  With realTime set, waits also sleep for real,
// so a test can wait for another thread (the link, the simulator) to answer.
class ManualLoop : public MainLoop {
public:
    explicit ManualLoop(bool realTime = false) : realTime_(realTime) {}

    TimerId startTimer(int intervalMs, std::function<void()> handler) override;
    void stopTimer(TimerId id) override;
    void post(std::function<void()> task) override;
    void pumpPending() override;
    bool waitWhilePumping(const std::function<bool()>& done, int timeoutMs) override;
    void sleepMs(int ms) override;
    int64_t nowMs() override;
    int watchClock(std::function<void()> moved) override;
    void unwatchClock(int id) override;

    // Moves the clock forward in 1 ms steps, firing timers as they fall due.
    void advance(int ms);
    void setRealTime(bool on) { realTime_ = on; }
    // Watchers catch up after every millisecond (see MainLoop::lockstep()).
    void setLockstep(bool on) { lockstep_ = on; }
    bool lockstep() const override { return lockstep_; }
    int timerCount() const;

private:
    struct Timer {
        int intervalMs;
        int64_t due;
        std::function<void()> handler;
        bool running = false;
    };
    void runDueTimers();
    void runPosted();
    void tick(int ms);

    bool realTime_;
    bool lockstep_ = false;
    std::atomic<int64_t> now_{0};
    TimerId nextId_ = 1;
    std::map<TimerId, Timer> timers_;
    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
    // Held while a watcher runs, so one unwatched is never called afterwards.
    std::mutex watchMutex_;
    int nextWatchId_ = 1;
    std::map<int, std::function<void()>> watchers_;
};

} // namespace platform
