#include "shell/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {
const QByteArray kRaiseRequest = "raise\n";
const QByteArray kOpenRequest = "open ";
// A path of the longest length a settings file takes, in UTF-8 and encoded, and the
// request's words.
constexpr qint64 kRequestMax = 3 * 4 * 2000 + 16;

// A local socket's address holds 108 bytes with the closing zero.
constexpr int kSocketPathMax = 107;

bool privateToUser(const QByteArray& folder)
{
    struct stat st;
    return ::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// A folder of the user's own with a short path, for a socket whose place in the given
// folder would not fit an address.
QString shortSocketFolder()
{
    const QByteArray uid = QByteArray::number(uint(::geteuid()));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    for (const QByteArray& dir : {runtime, QByteArray("/run/user/") + uid}) {
        if (!dir.isEmpty() && dir.size() < kSocketPathMax - 40 && privateToUser(dir))
            return QFile::decodeName(dir);
    }
    const QByteArray own = "/tmp/velkoran-" + uid;
    (void)::mkdir(own.constData(), 0700);
    return privateToUser(own) ? QFile::decodeName(own) : QString();
}

// Qt gives no runtime folder when the user has none of their own (the shared temporary
// folder is no such place: another user could plant the lock there first).  Then a
// folder in the user's own cache, private to the user.
QString privateFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + "/.cache";
    QDir().mkpath(cache);
    const QString dir = cache + "/velkoran-runtime";
    const QByteArray native = QFile::encodeName(dir);
    (void)::mkdir(native.constData(), 0700);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return QString();
    if ((st.st_mode & 0777) != 0700)
        (void)::chmod(native.constData(), 0700);
    return dir;
}
} // namespace

SingleInstance::SingleInstance(const QString& name, const QString& folder)
{
    const QString dir = folder.isEmpty() ? privateFolder() : folder;
    // No folder of the user's own at all: the program starts without the one-copy check.
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const QString id = QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    lockPath_ = QDir(dir).filePath("velkoran-" + id + ".lock");
    serverName_ = QDir(dir).filePath("velkoran-" + id + ".sock");
    if (QFile::encodeName(serverName_).size() > kSocketPathMax) {
        // Named after the whole path, so that copies with different folders stay apart.
        const QString folderForSocket = shortSocketFolder();
        const QString hashed = QString::fromLatin1(
            QCryptographicHash::hash(serverName_.toUtf8(), QCryptographicHash::Sha1).toHex().left(24));
        serverName_ = folderForSocket.isEmpty() ? QString() : QDir(folderForSocket).filePath("velkoran-" + hashed + ".sock");
    }
}

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::TryAcquire()
{
    if (lock_ || lockPath_.isEmpty())
        return true;
    auto lock = std::make_unique<QLockFile>(lockPath_);
    // Only a lock whose owner is gone is stale; age alone never is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    lock_ = std::move(lock);
    // We hold the lock, so a socket file left behind is a crashed copy's.
    QLocalServer::removeServer(serverName_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Still the only copy; a second one just cannot reach this one.
    if (serverName_.isEmpty())
        listenError_ = QStringLiteral("no folder of the user's own for the socket");
    else if (!server_->listen(serverName_))
        listenError_ = serverName_ + ": " + server_->errorString();
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            // Only the same user's copies may ask anything of this one.
            ucred cred{};
            socklen_t size = sizeof cred;
            if (::getsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
                cred.uid != ::geteuid()) {
                peer->abort();
                peer->deleteLater();
                continue;
            }
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > kRequestMax)
                        peer->abort();
                    return;
                }
                // Anything but the two requests is ignored.
                const QByteArray request = peer->readLine(kRequestMax);
                const bool open = request.startsWith(kOpenRequest) && request.endsWith('\n');
                if ((request == kRaiseRequest || open) && OnActivateRequest)
                    OnActivateRequest();
                if (open && OnOpenRequest) {
                    const QString file =
                        QString::fromUtf8(QByteArray::fromPercentEncoding(request.mid(kOpenRequest.size()).chopped(1)));
                    if (QDir::isAbsolutePath(file))
                        OnOpenRequest(file);
                }
                peer->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::NotifyRunning(const QString& file, int timeoutMs)
{
    if (serverName_.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // Encoded, so that no character of the name can end the request early.
    socket.write(file.isEmpty() ? kRaiseRequest : kOpenRequest + file.toUtf8().toPercentEncoding() + '\n');
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return sent;
}

void SingleInstance::Release()
{
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}
