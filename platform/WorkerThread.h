#pragma once
// A thread with its own command queue: the stand-in for a thread with a message
// loop that the user interface posts command codes to.  The owner ends it by
// posting the thread's terminate code and joining (stop()).

#include <atomic>
#include <functional>
#include <thread>

#include "platform/CommandQueue.h"

namespace platform {

class WorkerThread {
public:
    // The handler returns false when the thread should end (its terminate code).
    using Handler = std::function<bool(int code)>;

    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void start(Handler handler);
    void post(int code) { queue_.post(code); }
    // Posts `terminateCode`, waits for the thread to end.  Safe to call twice.
    void stop(int terminateCode);
    bool running() const { return running_.load(); }
    bool onThisThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    CommandQueue<int> queue_;
    std::thread thread_;
    std::atomic<bool> running_{false};
};

} // namespace platform
