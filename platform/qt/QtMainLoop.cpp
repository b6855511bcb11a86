/*
 * Runs timers, queued tasks and waits on the Qt event loop. A timeout looks its timer up by id
 * instead of trusting a pointer, because a handler may stop timers or pump events itself. Tasks
 * and the freeing of stopped timers are queued on context_, so both wait until Qt next processes
 * events.
 */
#include "platform/qt/QtMainLoop.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace platform {

struct QtMainLoop::Timer {
    QTimer timer;
    std::function<void()> handler;
    bool running = false;
};

QtMainLoop::QtMainLoop() : context_(std::make_unique<QObject>()) {}

QtMainLoop::~QtMainLoop() = default;

MainLoop::TimerId QtMainLoop::startTimer(int intervalMs, std::function<void()> handler)
{
    TimerId id = nextId_++;
    auto t = std::make_unique<Timer>();
    t->handler = std::move(handler);
    Timer* raw = t.get();
    QObject::connect(&raw->timer, &QTimer::timeout, [this, id] {
        auto it = timers_.find(id);
        // A handler that pumps events can let its own timer fire again; that nested timeout is
        // dropped, not kept for later.
        if (it == timers_.end() || it->second->running)
            return;
        Timer* self = it->second.get();
        self->running = true;
        // Copied, since a handler that stops its timer and then pumps events lets the queued
        // clear() free the Timer while the handler still runs.
        auto handler = self->handler;
        handler();
        it = timers_.find(id); // the handler may have stopped its own timer
        if (it != timers_.end())
            it->second->running = false;
    });
    raw->timer.start(intervalMs);
    timers_[id] = std::move(t);
    return id;
}

void QtMainLoop::stopTimer(TimerId id)
{
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    it->second->timer.stop();
    // Deleting a QTimer from inside its own timeout is unsafe: defer it.
    stopped_.push_back(std::move(it->second));
    timers_.erase(it);
    // Only the first timer of a batch queues the clear; later ones are freed by the same call.
    if (stopped_.size() == 1)
        QMetaObject::invokeMethod(context_.get(), [this] { stopped_.clear(); }, Qt::QueuedConnection);
}

void QtMainLoop::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

void QtMainLoop::pumpPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool QtMainLoop::waitWhilePumping(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Tested before the time limit, so a timeout of 0 still pumps and checks once.
        if (done())
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(1);
    }
}

void QtMainLoop::sleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t QtMainLoop::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace platform
