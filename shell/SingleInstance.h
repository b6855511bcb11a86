#pragma once
// One copy of the program at a time.  The first copy holds a lock file and listens on
// a local socket, both in the user's runtime folder and named after the program's
// title; a second copy finds the lock held, asks the first over the socket to bring
// its window to the front, and ends.  A lock left by a copy that crashed is stale
// (its process is gone) and does not block the next start.

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

class QLocalServer;
class QLockFile;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` empty: the user's runtime folder.
    explicit SingleInstance(const QString& name, const QString& folder = QString());
    ~SingleInstance() override;

    // True when this is the only copy; it then holds the lock and listens.
    bool TryAcquire();
    // A second copy: asks the running one to come to the front and, when `file` is not
    // empty, to open that file (an absolute path).  True when it was reached.
    bool NotifyRunning(const QString& file = QString(), int timeoutMs = 2000);
    void Release();

    QString LockPath() const { return lockPath_; }
    QString ServerName() const { return serverName_; }
    // Why the first copy could not listen for a second one; empty when it listens.
    QString ListenError() const { return listenError_; }

    // Runs in the first copy when a second one asked it to come to the front.
    std::function<void()> OnActivateRequest;
    // Runs in the first copy, after OnActivateRequest, when the second one handed over a file.
    std::function<void(const QString&)> OnOpenRequest;

private:
    QString lockPath_;
    QString serverName_;
    QString listenError_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};
