#pragma once
// The program's main loop: Qt timers and QCoreApplication::processEvents.

#include <map>
#include <memory>
#include <vector>

#include <QObject>

#include "platform/MainLoop.h"

class QTimer;

namespace platform {

class QtMainLoop : public MainLoop {
public:
    QtMainLoop();
    ~QtMainLoop() override;

    TimerId startTimer(int intervalMs, std::function<void()> handler) override;
    void stopTimer(TimerId id) override;
    void post(std::function<void()> task) override;
    void pumpPending() override;
    bool waitWhilePumping(const std::function<bool()>& done, int timeoutMs) override;
    void sleepMs(int ms) override;
    int64_t nowMs() override;

private:
    struct Timer;
    std::map<TimerId, std::unique_ptr<Timer>> timers_;
    // Stopped timers wait here for a queued call to free them, or for the loop's end when
    // the Qt loop that would run that call has already returned.
    std::vector<std::unique_ptr<Timer>> stopped_;
    TimerId nextId_ = 1;
    // Declared last, so it goes first and its queued calls can no longer run.
    std::unique_ptr<QObject> context_;
};

} // namespace platform
