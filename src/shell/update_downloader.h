#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QThread>

#include <atomic>

// Streams the update archive to disk on its own thread. Reports only by its signals, which
// the manager receives queued on the interface thread. A stop request aborts the transfer and
// ends the run without any report.
class UpdateDownloader : public QThread
{
    Q_OBJECT

public:
    static constexpr int TRANSFER_TIMEOUT_MS = 15000;
    static constexpr qint64 CHUNK_SIZE = 8192;
    // An endless body must not fill the disk.
    static constexpr qint64 MAX_ARCHIVE_SIZE = 2LL * 1024 * 1024 * 1024;
    static constexpr int MAX_REDIRECTS = 5;

    UpdateDownloader(const QString &address, const QString &save_path,
        const QSslConfiguration &tls = QSslConfiguration::defaultConfiguration(), QObject *parent = nullptr);
    // Never destroyed while running: asks it to stop and waits.
    ~UpdateDownloader() override;

    // From any thread; the worker aborts its request at its next look (at most a few
    // milliseconds later) and before writing any further chunk.
    void request_stop() { stop_requested_ = true; }
    bool stop_requested() const { return stop_requested_; }

    QString address() const { return address_; }
    QString save_path() const { return save_path_; }

signals:
    // The downloaded share in per cent, 0 to 100; only while the size is known.
    void progress(int percent);
    // On success the save path, on failure the French error text.
    void download_finished(bool success, const QString &path_or_error);

protected:
    void run() override;

private:
    const QString address_;
    const QString save_path_;
    const QSslConfiguration tls_;
    std::atomic<bool> stop_requested_ { false };
};
