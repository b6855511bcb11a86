#pragma once
// A thread with its own command queue: the stand-in for a thread with a message
// loop that the user interface posts command codes to.  The owner ends it by
// posting the thread's terminate code and joining (stop()).
//
// It may also keep its own clock: a tick every so many milliseconds and an alarm a
// number of ticks ahead, timed on the main loop's clock but waited for on this thread,
// so the main thread does not wake for them.  The handler gets them as command codes in
// the order they and the posted commands came due, as if a timer had posted them; a tick
// that came due while the handler was busy comes once, not once for every period missed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/CommandQueue.h"

namespace platform {

class MainLoop;

class WorkerThread {
public:
    // The handler returns false when the thread should end (its terminate code).
    using Handler = std::function<bool(int code)>;

    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Before start(): from now on the handler gets `code` every `intervalMs` of `clock`
    // while the thread runs.  The clock must outlive this object.
    void tickEvery(int intervalMs, int code, MainLoop& clock);
    // Any thread: the handler gets `code` once, at the `ticks`-th tick from now (at least
    // the next), whether or not it was busy meanwhile; replaces an alarm not yet given.
    void setAlarm(int ticks, int code);

    // On this thread, inside the handler: a pause of `ms` on the clock.  On a clock in
    // lockstep the clock is let run meanwhile; otherwise a real sleep.
    void pause(int ms);

    void start(Handler handler);
    void post(int code);
    // Posts `terminateCode`, waits for the thread to end.  Safe to call twice.
    void stop(int terminateCode);
    bool running() const { return running_.load(); }
    bool onThisThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    struct Posted {
        int code = 0;
        int64_t at = 0; // on the clock, when ticking
    };
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

    int64_t clockNow() const;
    int64_t tickIndex(int64_t now) const { return (now - origin_) / intervalMs_; }
    void run(const Handler& handler);
    // Waits for a command or, ticking, until the clock reaches `due`.
    std::optional<Posted> waitFor(int64_t due);
    // The clock moved.  On a clock in lockstep, returns once the thread has handled
    // everything due by now and waits again.
    void clockMoved();
    // The thread waits with nothing due before `due` (lockstep only).
    void markIdle(int64_t now, int64_t due);
    void markBusy();

    CommandQueue<Posted> queue_;
    std::thread thread_;
    std::atomic<bool> running_{false};

    MainLoop* clock_ = nullptr;
    int watch_ = 0;           // the clock's watch, when it is moved by hand
    int intervalMs_ = 1;
    int tickCode_ = 0;
    int64_t origin_ = 0;      // the ticks fall on origin_ + n * intervalMs_
    int64_t lastTick_ = 0;    // index of the last tick given (thread only)
    std::mutex alarmMutex_;
    int64_t alarmDue_ = kNever; // under alarmMutex_
    int alarmCode_ = 0;         // under alarmMutex_
    // Lockstep: whether the thread waits with an empty queue, at which time, and until
    // when nothing falls due.
    std::mutex idleMutex_;
    std::condition_variable idleChanged_;
    bool idle_ = false;           // under idleMutex_
    int64_t idleAt_ = -1;         // under idleMutex_
    int64_t idleUntil_ = kNever;  // under idleMutex_
};

} // namespace platform
