#include "platform/WorkerThread.h"

namespace platform {

WorkerThread::~WorkerThread()
{
    // An owner that forgot stop() must not leave a thread running into freed memory;
    // -1 is no thread's command code, so the handler is never called with it.
    if (thread_.joinable()) {
        queue_.post(-1);
        thread_.join();
    }
}

void WorkerThread::start(Handler handler)
{
    if (thread_.joinable())
        return;
    queue_.clear();
    running_ = true;
    thread_ = std::thread([this, handler = std::move(handler)] {
        for (;;) {
            int code = queue_.wait();
            if (code == -1 || !handler(code))
                break;
        }
        running_ = false;
    });
}

void WorkerThread::stop(int terminateCode)
{
    if (!thread_.joinable())
        return;
    if (onThisThread()) // a handler asking its own thread to end
        return;
    queue_.post(terminateCode);
    thread_.join();
}

} // namespace platform
