/*
 * Downloads one address to a file on a worker thread, following redirects itself so that each
 * target is checked before it is requested. run() sends one request at a time and waits in a local
 * event loop, while on_ready_read writes the body to disk in chunks. The callbacks only record
 * what happened (`failure`, `stopped`, the byte counts) and abort the reply; once the loop has
 * ended, run() turns that state into a single download_finished, or into silence after a stop.
 */
#include "shell/update_downloader.h"

#include "shell/update_manager.h"
#include "shell/update_manifest.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// Bounds how long a stop request goes unnoticed while the thread waits for the network, since
// setting the flag does not wake the event loop.
constexpr int STOP_POLL_MS = 20;

} // namespace

UpdateDownloader::UpdateDownloader(
    const QString &address, const QString &save_path, const QSslConfiguration &tls, QObject *parent)
    : QThread(parent)
    , address_(address)
    , save_path_(save_path)
    , tls_(tls)
{ }

// run() uses this object's members, so the thread must have ended before they are destroyed.
// wait() returns at once when the thread was never started.
UpdateDownloader::~UpdateDownloader()
{
    request_stop();
    wait();
}

void UpdateDownloader::run()
{
    if (!is_secure_update_url(address_)) {
        emit download_finished(false, QString::fromUtf8(UPDATE_INSECURE_ADDRESS_TEXT));
        return;
    }

    // These objects are created inside run() so that they belong to the worker thread and its
    // event loop. The reply is declared after the manager and is therefore destroyed before it.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply;
    QFile file(save_path_);
    QEventLoop loop;
    QString failure;
    bool insecure_redirect = false;
    int redirects_followed = 0;
    bool stopped = false;
    qint64 expected = 0;
    qint64 downloaded = 0;
    // No real percentage equals -1, so the first chunk is reported even at 0 per cent.
    int last_percent = -1;

    // The first failure is kept: the abort ends the reply with an error of its own, which must not
    // replace the cause. It also makes the reply finish, which ends the wait in the loop.
    auto fail = [&](const QString &text) {
        if (failure.isEmpty())
            failure = text;
        reply->abort();
    };
    auto http_status = [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    auto on_ready_read = [&] {
        if (!failure.isEmpty() || stopped)
            return;
        if (http_status() >= 300) {
            // An error or redirect page is not the archive; the failure is read once the reply ends.
            reply->skip(reply->bytesAvailable());
            return;
        }
        // The file is opened, and an older one emptied, only when body data of an accepted status
        // arrives. A redirect or an HTTP error thus leaves whatever stood at the save path
        // untouched. An unknown length leaves `expected` at 0, which turns off both the progress
        // and the final length check.
        if (!file.isOpen()) {
            bool known = false;
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            expected = known && length > 0 ? length : 0;
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                fail(QStringLiteral("Erreur d'écriture: %1").arg(file.errorString()));
                return;
            }
        }
        char chunk[CHUNK_SIZE];
        while (reply->bytesAvailable() > 0) {
            if (stop_requested_) {
                stopped = true;
                reply->abort();
                return;
            }
            const qint64 read = reply->read(chunk, CHUNK_SIZE);
            if (read <= 0)
                break;
            // Tested before the write, so the file never grows past the limit; a body of exactly
            // that size is accepted.
            if (downloaded + read > MAX_ARCHIVE_SIZE) {
                fail(QStringLiteral("Le fichier de mise à jour dépasse la taille maximale autorisée."));
                return;
            }
            if (file.write(chunk, read) != read) {
                fail(QStringLiteral("Erreur d'écriture: %1").arg(file.errorString()));
                return;
            }
            downloaded += read;
            if (expected > 0) {
                // With 1,000,000 bytes expected, the first 8192 give 0 and 16,384 give 1; chunks
                // that leave the percentage unchanged emit nothing. The cap holds when the server
                // sends more than it announced.
                const int percent = int(std::min<qint64>(100, downloaded * 100 / expected));
                if (percent != last_percent) {
                    last_percent = percent;
                    emit progress(percent);
                }
            }
        }
    };

    QTimer stop_poll;
    stop_poll.setInterval(STOP_POLL_MS);
    QObject::connect(&stop_poll, &QTimer::timeout, &loop, [&] {
        if (stop_requested_ && !stopped) {
            stopped = true;
            reply->abort();
        }
    });
    stop_poll.start();
    // One request per address of the redirect chain; only a 2xx body reaches the file.
    QUrl address(address_);
    for (;;) {
        reply.reset(network.get(update_request(address, TRANSFER_TIMEOUT_MS, tls_)));
        // Keeps memory bounded: the socket is read no faster than the file is written.
        reply->setReadBufferSize(16 * CHUNK_SIZE);
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), on_ready_read);
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished will not emit finished again, so entering the loop
        // then would wait for a signal that never comes.
        if (!reply->isFinished())
            loop.exec();
        if (stopped || stop_requested_ || !failure.isEmpty())
            break;
        const std::optional<QUrl> target = redirect_target(*reply);
        if (!target)
            break;
        if (!is_secure_redirect(*target)) {
            insecure_redirect = true;
            break;
        }
        // After five redirects a sixth is not requested. Its reply stays in `reply`, where
        // unfinished_redirect_failure examines it below.
        if (redirects_followed == MAX_REDIRECTS)
            break;
        ++redirects_followed;
        address = *target;
    }
    stop_poll.stop();

    // The stop is tested before every other outcome because its abort also leaves an error on the
    // reply, which would otherwise be reported as a failed download.
    if (stopped || stop_requested_) {
        file.close();
        return;
    }
    if (insecure_redirect) {
        file.close();
        emit download_finished(false, QString::fromUtf8(UPDATE_INSECURE_ADDRESS_TEXT));
        return;
    }
    if (!failure.isEmpty()) {
        file.close();
        emit download_finished(false, failure);
        return;
    }
    if (const std::optional<QString> redirect = unfinished_redirect_failure(*reply, redirects_followed)) {
        file.close();
        emit download_finished(false, *redirect);
        return;
    }
    // The status is examined before reply->error(), as Qt also sets an error for 4xx and 5xx
    // answers and the more precise text would be lost. The file was not opened for these statuses,
    // so there is nothing to close.
    const int status = http_status();
    if (status == 404) {
        emit download_finished(false,
            QStringLiteral("404 Client Error: Not Found for url: %1\n\nLe fichier de mise à jour n'est pas disponible "
                           "sur le serveur. Veuillez réessayer plus tard ou contacter le support.")
                .arg(address_));
        return;
    }
    if (status >= 400) {
        QString description = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        if (description.isEmpty())
            description = reply->errorString();
        // The description and the address go into one arg() call, so a "%3" inside the server's
        // text is not taken for a placeholder.
        emit download_finished(
            false, QStringLiteral("Erreur HTTP %1: %2\n\nURL: %3").arg(status).arg(description, address_));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        file.close();
        emit download_finished(false, reply->errorString());
        return;
    }
    // An empty body still leaves an (empty) file, which the verification then refuses.
    if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit download_finished(false, QStringLiteral("Erreur d'écriture: %1").arg(file.errorString()));
        return;
    }
    // QFile buffers its writes, so a full disk may show only here; close() returns no result to
    // test.
    if (!file.flush()) {
        emit download_finished(false, QStringLiteral("Erreur d'écriture: %1").arg(file.errorString()));
        return;
    }
    file.close();
    // A connection can end early without an error on the reply: 900 bytes received of 1000
    // announced is a failure.
    if (expected > 0 && downloaded != expected) {
        emit download_finished(false,
            QStringLiteral("Téléchargement incomplet\u00a0: %1 octets reçus sur %2.").arg(downloaded).arg(expected));
        return;
    }
    emit download_finished(true, save_path_);
}

#include "moc_update_downloader.cpp"
