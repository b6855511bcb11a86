#include "platform/WorkerThread.h"

#include <algorithm>
#include <chrono>

#include "platform/MainLoop.h"

namespace platform {

WorkerThread::~WorkerThread()
{
    // An owner that forgot stop() must not leave a thread running into freed memory;
    // -1 is no thread's command code, so the handler is never called with it.
    if (thread_.joinable()) {
        queue_.post(Posted{-1, std::numeric_limits<int64_t>::min()});
        thread_.join();
    }
    if (watch_)
        clock_->unwatchClock(watch_);
}

void WorkerThread::tickEvery(int intervalMs, int code, MainLoop& clock)
{
    clock_ = &clock;
    intervalMs_ = std::max(1, intervalMs);
    tickCode_ = code;
    origin_ = clock.nowMs();
    watch_ = clock.watchClock([this] { clockMoved(); });
}

void WorkerThread::post(int code)
{
    // Under idleMutex_, so the thread never takes itself for idle with this queued.
    std::lock_guard lock(idleMutex_);
    queue_.post(Posted{code, clockNow()});
    idle_ = false;
}

void WorkerThread::markBusy()
{
    std::lock_guard lock(idleMutex_);
    idle_ = false;
}

void WorkerThread::markIdle(int64_t now, int64_t due)
{
    {
        std::lock_guard lock(idleMutex_);
        if (queue_.size() != 0)
            return;
        idle_ = true;
        idleAt_ = now;
        idleUntil_ = due;
    }
    idleChanged_.notify_all();
}

void WorkerThread::pause(int ms)
{
    if (!clock_ || !clock_->lockstep() || !onThisThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    const int64_t until = clock_->nowMs() + ms;
    std::unique_lock lock(idleMutex_);
    // Idle again at every wake: a command posted meanwhile waits for the handler anyway.
    while (clock_->nowMs() < until) {
        idle_ = true;
        idleAt_ = clock_->nowMs();
        idleUntil_ = until;
        idleChanged_.notify_all();
        idleChanged_.wait(lock);
    }
    idle_ = false;
}

void WorkerThread::clockMoved()
{
    if (!clock_->lockstep()) {
        queue_.wake();
        return;
    }
    const int64_t now = clock_->nowMs();
    std::unique_lock lock(idleMutex_);
    if (!running_ || (idle_ && now < idleUntil_))
        return;
    idle_ = false;
    queue_.wake();
    idleChanged_.notify_all();  // a pause that ends now
    idleChanged_.wait(lock, [&] { return !running_ || (idle_ && idleAt_ >= now); });
}

void WorkerThread::setAlarm(int ticks, int code)
{
    if (!clock_)
        return;
    const int64_t due = origin_ + (tickIndex(clock_->nowMs()) + std::max(1, ticks)) * intervalMs_;
    {
        std::lock_guard lock(alarmMutex_);
        alarmDue_ = due;
        alarmCode_ = code;
    }
    markBusy();
    queue_.wake();
}

int64_t WorkerThread::clockNow() const { return clock_ ? clock_->nowMs() : 0; }

void WorkerThread::start(Handler handler)
{
    if (thread_.joinable())
        return;
    queue_.clear();
    // Ticks start with the thread; an alarm that fell due before it is given at once.
    if (clock_)
        lastTick_ = tickIndex(clock_->nowMs());
    running_ = true;
    thread_ = std::thread([this, handler = std::move(handler)] {
        run(handler);
        {
            std::lock_guard lock(idleMutex_);
            running_ = false;
        }
        idleChanged_.notify_all();
    });
}

std::optional<WorkerThread::Posted> WorkerThread::waitFor(int64_t due)
{
    using namespace std::chrono;
    // A clock moved by hand wakes the queue at every step; the bound only keeps the
    // deadline representable.
    const int64_t ms = watch_ ? int64_t(3600000) : std::clamp<int64_t>(due - clock_->nowMs(), 0, 3600000);
    return queue_.waitUntil(steady_clock::now() + milliseconds(ms));
}

void WorkerThread::run(const Handler& handler)
{
    // A command taken from the queue waits here while clock events due before it run.
    Posted held;
    bool holding = false;
    auto hold = [&](std::optional<Posted> p) {
        if (p) {
            held = *p;
            holding = true;
        }
    };
    for (;;) {
        if (!holding)
            hold(queue_.tryTake());
        if (clock_) {
            const int64_t now = clock_->nowMs();
            const int64_t nextTick = origin_ + (lastTick_ + 1) * intervalMs_;
            int64_t alarmDue;
            int alarmCode;
            {
                std::lock_guard lock(alarmMutex_);
                alarmDue = alarmDue_;
                alarmCode = alarmCode_;
            }
            const int64_t due = std::min(nextTick, alarmDue);
            if (due <= now && (!holding || due <= held.at)) {
                int code;
                if (nextTick <= alarmDue) {
                    lastTick_ = tickIndex(now); // the periods missed meanwhile come as this one
                    code = tickCode_;
                } else {
                    std::lock_guard lock(alarmMutex_);
                    if (alarmDue_ == alarmDue) // not set again meanwhile
                        alarmDue_ = kNever;
                    code = alarmCode;
                }
                if (!handler(code))
                    return;
                continue;
            }
            if (!holding) {
                if (clock_->lockstep())
                    markIdle(now, due);
                hold(waitFor(due));
                continue;
            }
        } else if (!holding) {
            hold(queue_.wait());
        }
        holding = false;
        if (held.code == -1 || !handler(held.code))
            return;
    }
}

void WorkerThread::stop(int terminateCode)
{
    if (!thread_.joinable())
        return;
    if (onThisThread()) // a handler asking its own thread to end
        return;
    post(terminateCode);
    thread_.join();
}

} // namespace platform
