/*
 * Requests are answered from a table of routes that a test may fill or change while the server
 * runs. Constructing the server starts a thread that creates the listening socket, and blocks
 * until that thread has tried to listen, so the port is settled before a URL is built. On the
 * server thread, each request head is gathered, its path is counted and looked up, and the route's
 * answer is written. The routes and counters are shared by both threads under one mutex.
 */
#pragma once

// A small HTTPS server for tests: bound to 127.0.0.1 only, on its own thread, with a throwaway
// certificate made by the openssl command, serving canned answers by path.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QThread>

#include <memory>

// One canned answer.
struct HttpsRoute
{
    int status = 200;
    QByteArray reason = "OK";
    QByteArray body;
    bool content_length = true; // without it the body ends when the connection closes
    // Sent whenever it is not empty, whatever the status; a redirect needs a 3xx status set as
    // well.
    QByteArray location; // a Location header, for redirects
    // Sends the headers and this many bytes of the body, then nothing more, until the client
    // gives up; for downloads that must still be running when the test acts.
    qint64 stall_after = -1;
};

// A self-signed certificate for 127.0.0.1 and its key, made in `folder`; false when the
// openssl command is missing or fails.
inline bool make_test_certificate(const QString &folder, QSslCertificate *certificate, QSslKey *key)
{
    const QString key_path = QDir(folder).filePath(QStringLiteral("key.pem"));
    const QString cert_path = QDir(folder).filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // The key is written without a passphrase, so QSslKey can read it below with none given. The
    // subjectAltName carries the address because clients match an IP host against it.
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), key_path, QStringLiteral("-out"), cert_path, QStringLiteral("-days"),
            QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1") });
    // A missing command makes waitForFinished return false, as does running past 30 seconds.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return false;
    QFile cert_file(cert_path);
    QFile key_file(key_path);
    if (!cert_file.open(QIODevice::ReadOnly) || !key_file.open(QIODevice::ReadOnly))
        return false;
    *certificate = QSslCertificate(&cert_file, QSsl::Pem);
    *key = QSslKey(&key_file, QSsl::Ec, QSsl::Pem);
    // Text that does not parse as PEM, or a key that is not an EC one, gives a null object rather
    // than an error.
    return !certificate->isNull() && !key->isNull();
}

class HttpsTestServer
{
public:
    HttpsTestServer(const QSslCertificate &certificate, const QSslKey &key)
        : thread_(std::make_unique<ServerThread>(*this, certificate, key))
    {
        thread_->start();
        ready_.acquire();
    }
    ~HttpsTestServer()
    {
        // Ends exec(), so that run() returns and destroys the server on its own thread. The wait
        // keeps the mutex and tables alive until then.
        thread_->quit();
        thread_->wait();
    }
    HttpsTestServer(const HttpsTestServer &) = delete;
    HttpsTestServer &operator=(const HttpsTestServer &) = delete;

    bool listening() const { return port_ != 0; }
    QString url(const QString &path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path); }
    QString plain_url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }
    // The key is compared byte for byte with the request's target: a query string is part of it,
    // and "/é" must be registered as the client sends it, "/%C3%A9". A later call for the same
    // path replaces the route.
    void set_route(const QString &path, const HttpsRoute &route)
    {
        QMutexLocker lock(&mutex_);
        routes_.insert(path.toUtf8(), route);
    }
    // How often the path was asked for.
    int requests(const QString &path) const
    {
        // Paths answered with 404 count too; a path never requested gives 0.
        QMutexLocker lock(&mutex_);
        return counts_.value(path.toUtf8());
    }

private:
    class ServerThread : public QThread
    {
    public:
        ServerThread(HttpsTestServer &owner, const QSslCertificate &certificate, const QSslKey &key)
            : owner_(owner)
            , certificate_(certificate)
            , key_(key)
        { }

    protected:
        void run() override
        {
            QSslServer server;
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setLocalCertificate(certificate_);
            tls.setPrivateKey(key_);
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
            server.setSslConfiguration(tls);
            // Port 0 lets the system choose a free port; if listening fails, port_ stays 0 and
            // listening() is false.
            if (server.listen(QHostAddress::LocalHost, 0))
                owner_.port_ = server.serverPort();
            // The context is the server, not this: the QThread object belongs to the thread that
            // created it, so its slots would run there.
            QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this, &server] {
                while (QTcpSocket *socket = server.nextPendingConnection())
                    serve(socket);
            });
            // Released even when listening failed, otherwise the constructor would wait forever.
            owner_.ready_.release();
            if (owner_.port_ != 0)
                exec();
        }

    private:
        void serve(QTcpSocket *socket)
        {
            // Shared with the lambda because a head may arrive over several readyRead signals.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() > 65536) {
                    socket->abort();
                    return;
                }
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // "GET /a HTTP/1.1" splits into three parts, of which the second is the path.
                const QList<QByteArray> request_line = buffer->left(buffer->indexOf("\r\n")).split(' ');
                buffer->clear();
                const QByteArray path = request_line.size() >= 2 ? request_line.at(1) : QByteArray("/");
                answer(socket, path);
            });
        }

        void answer(QTcpSocket *socket, const QByteArray &path)
        {
            // The route is copied under the lock, so writing to the socket does not hold up
            // set_route() or requests().
            HttpsRoute route;
            {
                QMutexLocker lock(&owner_.mutex_);
                ++owner_.counts_[path];
                const auto found = owner_.routes_.constFind(path);
                if (found == owner_.routes_.cend()) {
                    route.status = 404;
                    route.reason = "Not Found";
                    route.body = "not found";
                } else {
                    route = *found;
                }
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + route.reason + "\r\n";
            head += "Connection: close\r\n";
            if (route.content_length)
                head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
            if (!route.location.isEmpty())
                head += "Location: " + route.location + "\r\n";
            head += "\r\n";
            socket->write(head);
            // With a body of 1000 bytes and stall_after at 100, the head still announces 1000, 100
            // are sent and the connection stays open. A value of 0 sends the headers alone.
            if (route.stall_after >= 0) {
                socket->write(route.body.left(route.stall_after));
                return;
            }
            socket->write(route.body);
            // Closes only once the pending bytes are written, which marks the body's end when no
            // length was sent.
            socket->disconnectFromHost();
        }

        HttpsTestServer &owner_;
        QSslCertificate certificate_;
        QSslKey key_;
    };

    mutable QMutex mutex_;
    QHash<QByteArray, HttpsRoute> routes_;
    QHash<QByteArray, int> counts_;
    QSemaphore ready_;
    // Needs no lock: it is written before ready_ is released and read by the test only after
    // acquiring it.
    quint16 port_ = 0;
    std::unique_ptr<ServerThread> thread_;
};
