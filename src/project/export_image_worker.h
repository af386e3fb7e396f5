#pragma once

#include <QImage>
#include <QString>
#include <QThread>

// Writes one rendered export picture as PNG on its own thread, so that encoding a large
// picture never freezes the interface. It touches nothing but its picture and its path;
// it reports by signals, which reach receivers on the interface thread queued, in order.
// Started once; never destroyed while it runs.
class ExportImageWorker : public QThread
{
    Q_OBJECT

public:
    // zlib level of the PNG writer, chosen by measurement on an enlarged photo with
    // annotations: level 4 writes files within a few per cent of ImageMagick's default in
    // about half its time; level 6 saves 3 % more for a third more time, levels 1 to 3 are
    // 10 to 18 % bigger for little gain.
    static constexpr int PNG_COMPRESSION_LEVEL = 4;

    ExportImageWorker(QImage picture, QString path, QObject *parent = nullptr);

    // Writes picture to path as PNG through QSaveFile: the file appears whole or not at all.
    // Returns an empty text on success, else the French reason. Any thread.
    static QString write_png(const QImage &picture, const QString &path, int compression_level = PNG_COMPRESSION_LEVEL);

signals:
    void progress_updated(int percent, const QString &message);
    // On success: true, the path written and the picture; on failure: false, the error's
    // text and a null picture.
    void export_finished(bool success, const QString &path_or_error, const QImage &picture);

protected:
    // The work: emits progress 50, writes, emits progress 100 and export_finished.
    void run() override;

private:
    QImage picture_;
    QString path_;
};
