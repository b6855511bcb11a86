/*
 * The constructor starts the thread and blocks until the listener there reports its port, so a
 * test can build URLs at once. Each accepted connection is encrypted, its bytes are gathered up to
 * the end of the request head, and the path is looked up in the answers the test registered. The
 * answer map and the request log are shared between the test's thread and the server's thread, and
 * one mutex guards both. An answer has to be registered before its path is requested, otherwise
 * the client gets a 404.
 */
#pragma once
// A scripted HTTPS server on the loopback address, on its own thread, with the
// self-signed certificate of the test data.  Each path answers with a status, a
// body and optional headers; requests are recorded.

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

inline void ensureUpdateTestApp()
{
    if (QCoreApplication::instance())
        return;
    // QApplication keeps references to argc and argv, so they must outlive this function; hence
    // the statics.
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    // Has to be set before the application is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    new QApplication(argc, argv);
}

inline QByteArray updateTestFile(const char* name)
{
    QFile f(QStringLiteral(VELKORAN_TEST_DATA "/update/") + name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline QSslCertificate updateTestCertificate(const char* name = "server-cert.pem")
{
    return QSslCertificate(updateTestFile(name), QSsl::Pem);
}

struct ScriptedAnswer {
    ScriptedAnswer() = default;
    ScriptedAnswer(int status_, QByteArray body_, qint64 declared = -1, QByteArray headers = {})
        : status(status_), body(std::move(body_)), declaredLength(declared), extraHeaders(std::move(headers))
    {
    }
    // A default-constructed answer is a 200 with an empty body.
    int status = 200;
    QByteArray body;
    // Content-Length announced; -1: the body's.  Longer than the body: the
    // connection drops after the body.
    qint64 declaredLength = -1;
    QByteArray extraHeaders; // whole lines, each ending in "\r\n"
};

class TestHttpsServer : public QThread {
public:
    TestHttpsServer()
    {
        std::promise<quint16> ready;
        auto port = ready.get_future();
        // run() dereferences this pointer, so it is set before start(). The promise lives on this
        // stack frame, which get() keeps alive until the port has arrived.
        ready_ = &ready;
        start();
        port_ = port.get();
        ready_ = nullptr;
    }
    ~TestHttpsServer() override { Stop(); }

    quint16 Port() const { return port_; }
    QString Url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path); }

    void Answer(const std::string& path, ScriptedAnswer answer)
    {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(answer);
    }
    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Counts exact matches of the request target, so "/a" and "/a?x=1" are counted separately.
    int RequestCount(const std::string& path) const
    {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& r : requests_)
            n += r == path;
        return n;
    }
    // The server goes away: the port refuses connections from now on.
    void Stop()
    {
        if (isRunning()) {
            quit();
            wait();
        }
    }

protected:
    void run() override
    {
        // Constructed here rather than in the constructor so that the listener and its sockets
        // belong to this thread and are served by its event loop.
        Listener server(this);
        // Port 0 lets the system choose a free port.
        server.listen(QHostAddress::LocalHost, 0);
        ready_->set_value(server.serverPort());
        exec();
    }

private:
    class Listener : public QTcpServer {
    public:
        explicit Listener(TestHttpsServer* owner) : owner_(owner)
        {
            certificate_ = updateTestCertificate();
            key_ = QSslKey(updateTestFile("server-key.pem"), QSsl::Rsa, QSsl::Pem);
        }

    protected:
        void incomingConnection(qintptr descriptor) override
        {
            auto* socket = new QSslSocket(this);
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
            socket->setLocalCertificate(certificate_);
            socket->setPrivateKey(key_);
            socket->setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
            auto* request = new QByteArray;
            connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
                request->append(socket->readAll());
                // A request may arrive in several reads; nothing is answered until the blank line
                // ending the head is in.
                const qsizetype end = request->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // "GET /a HTTP/1.1" splits into three parts, and the second, "/a", is the path.
                const QList<QByteArray> first = request->left(request->indexOf("\r\n")).split(' ');
                // Cleared before respond(), which closes the connection and may thereby lead to
                // the buffer's deletion; it is not touched afterwards.
                request->clear();
                owner_->respond(socket, first.size() > 1 ? first[1].toStdString() : std::string());
            });
            connect(socket, &QSslSocket::disconnected, socket, [socket, request] {
                delete request;
                socket->deleteLater();
            });
            connect(socket, &QSslSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError) {
                socket->abort();
            });
            socket->startServerEncryption();
        }

    private:
        TestHttpsServer* owner_;
        QSslCertificate certificate_;
        QSslKey key_;
    };

    void respond(QSslSocket* socket, const std::string& path)
    {
        // Copied under the lock and sent after it is released, so a test can replace the answer
        // meanwhile.
        ScriptedAnswer answer;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(path);
            auto it = answers_.find(path);
            if (it != answers_.end())
                answer = it->second;
            else
                answer.status = 404, answer.body = "<html>not found</html>";
        }
        // With a 10-byte body and 100 declared, the header says 100, 10 bytes follow and the
        // connection closes. A declared 0 is used too; only negative values fall back to the
        // body's size.
        const qint64 length = answer.declaredLength >= 0 ? answer.declaredLength : answer.body.size();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\nContent-Length: " +
                          QByteArray::number(length) + "\r\nConnection: close\r\n" + answer.extraHeaders + "\r\n";
        socket->write(head + answer.body);
        socket->disconnectFromHost(); // after the buffered bytes are sent
    }

    std::promise<quint16>* ready_ = nullptr;
    quint16 port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, ScriptedAnswer> answers_;
    std::vector<std::string> requests_;
};
