/*
 * Gives each open project a local address where other windows can ask for it to be shown.
 * Following a key registers the beacon in a table for this process and opens a server for other
 * processes. A request looks in the table first and uses a socket only when nothing is found
 * there. Over the socket, one line asks and one line confirms, and the confirmation is sent after
 * the window has been raised.
 */
#include "shell/project_window_beacon.h"

#include "foundation/logger.h"
#include "project/project_file_claim.h"

#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The line end closes each message, which is what both sides wait for before reading.
const QByteArray SHOW_REQUEST = "afficher\n";
const QByteArray SHOWN_ANSWER = "ok\n";
constexpr int ANSWER_WAIT_MS = 3000;

// The beacons of this process by key: a window asked by another of the same process is
// reached directly, since a blocking wait for its own event loop would never end.
QHash<QString, ProjectWindowBeacon *> &local_beacons()
{
    static QHash<QString, ProjectWindowBeacon *> beacons;
    return beacons;
}

} // namespace

ProjectWindowBeacon::ProjectWindowBeacon(QWidget *window, QString app_data_dir)
    : QObject(window)
    , window_(window)
    , app_data_dir_(std::move(app_data_dir))
{ }

ProjectWindowBeacon::~ProjectWindowBeacon()
{
    // An empty key takes this beacon out of the table, so no pointer to it stays behind, and
    // closes its server.
    follow(QString());
}

void ProjectWindowBeacon::follow(const QString &key)
{
    if (key == key_)
        return;
    // Another beacon may have registered the same key since; its entry must stay.
    if (!key_.isEmpty() && local_beacons().value(key_) == this)
        local_beacons().remove(key_);
    delete server_;
    server_ = nullptr;
    key_ = key;
    if (key_.isEmpty())
        return;
    local_beacons().insert(key_, this);
    const QString address = ProjectFileClaim::window_address(app_data_dir_, key_);
    // The claim is this window's: whatever answered there before ended without closing.
    QLocalServer::removeServer(address);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &ProjectWindowBeacon::serve_next);
    // After a failed listen the beacon stays in the table, so windows of this process can still
    // reach it.
    if (!server_->listen(address))
        logger().warning(QStringLiteral("Fenêtre impossible à signaler aux autres (%1) : %2")
                             .arg(address, server_->errorString()));
}

void ProjectWindowBeacon::serve_next()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = server_ ? server_->nextPendingConnection() : nullptr) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // The line may arrive in pieces; an incomplete one waits for the next readyRead.
            if (!socket->canReadLine())
                return;
            if (socket->readLine(64) == SHOW_REQUEST) {
                logger().info(QStringLiteral("Fenêtre affichée à la demande d'une autre fenêtre qui ouvrait le même "
                                             "projet"));
                bring_window_forward();
                socket->write(SHOWN_ANSWER);
                socket->flush();
            }
            // Any other line is closed without an answer, which the asking side takes as a
            // failure.
            socket->disconnectFromServer();
        });
    }
}

void ProjectWindowBeacon::bring_window_forward()
{
    QWidget *window = window_.data();
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

bool ProjectWindowBeacon::ask_to_show(const QString &app_data_dir, const QString &key)
{
    if (key.isEmpty())
        return false;
    if (ProjectWindowBeacon *beacon = local_beacons().value(key)) {
        beacon->bring_window_forward();
        return true;
    }
#ifdef Q_OS_WIN
    // The asking window is in front: it may hand the foreground over.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    QLocalSocket socket;
    socket.connectToServer(ProjectFileClaim::window_address(app_data_dir, key));
    if (!socket.waitForConnected(ANSWER_WAIT_MS))
        return false;
    socket.write(SHOW_REQUEST);
    if (!socket.waitForBytesWritten(ANSWER_WAIT_MS))
        return false;
    // Connecting, sending and each wait for data have their own limit of 3000 ms, so the total can
    // exceed three seconds. A connection closed before a full line also ends in false.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(ANSWER_WAIT_MS))
            return false;
    }
    return socket.readLine(64) == SHOWN_ANSWER;
}

#include "moc_project_window_beacon.cpp"
