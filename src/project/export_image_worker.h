#pragma once

#include "foundation/error_classification.h"
#include "project/png_band_writer.h"

#include <QImage>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>

// Writes one rendered export picture as PNG on its own thread, so that encoding a large
// picture never freezes the interface; the encoding itself runs on every core, and the
// progress follows its bands. It touches nothing but its picture and its path; it reports by
// signals, which reach receivers on the interface thread queued, in order. Started once;
// never destroyed while it runs.
class ExportImageWorker : public QThread
{
    Q_OBJECT

public:
    static constexpr int PNG_COMPRESSION_LEVEL = png_band_writer::DEFAULT_COMPRESSION_LEVEL;
    // Test seam: asked before each write into the file with the bytes already written; a
    // non-zero errno fails that write as the system would (ENOSPC: the disk is full there).
    // Null (the default) injects nothing.
    using WriteFaultHook = std::function<int(qint64 offset)>;
    static void set_write_fault_hook(WriteFaultHook hook);

    ExportImageWorker(QImage picture, QString path, QObject *parent = nullptr);

    // Writes picture to path as PNG through QSaveFile: the file appears whole or not at all.
    // Returns none on success, else the failure: a French reason naming the file, and the
    // system's error number when it gave one. Any thread.
    static std::optional<UserError> write_png(
        const QImage &picture, const QString &path, const png_band_writer::Options &options = {});

    // Why the last run failed; none after a success. Read once export_finished has arrived.
    const std::optional<UserError> &failure() const { return failure_; }

signals:
    // 50 when the writing starts, then up to 99 as its bands are written, and 100 at the end.
    void progress_updated(int percent, const QString &message);
    // On success: true, the path written and the picture; on failure: false, the error's
    // text and a null picture.
    void export_finished(bool success, const QString &path_or_error, const QImage &picture);

protected:
    // The work: emits progress 50, writes (with progress at each band), emits progress 100
    // and export_finished.
    void run() override;

private:
    QImage picture_;
    QString path_;
    std::optional<UserError> failure_;
};
