#include "project/export_image_worker.h"

#include "foundation/logger.h"

#include <QDir>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>

ExportImageWorker::ExportImageWorker(QImage picture, QString path, QObject *parent)
    : QThread(parent)
    , picture_(std::move(picture))
    , path_(std::move(path))
{ }

QString ExportImageWorker::write_png(const QImage &picture, const QString &path, int compression_level)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Impossible d'écrire le fichier %1\u00a0: %2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    QImageWriter writer(&file, "png");
    // Qt's PNG writer maps quality q to zlib level (100 - q) * 9 / 91.
    writer.setQuality(100 - (std::clamp(compression_level, 0, 9) * 91 + 8) / 9);
    if (!writer.write(picture)) {
        const QString reason = writer.errorString();
        file.cancelWriting();
        return QStringLiteral("Impossible d'écrire le fichier %1\u00a0: %2")
            .arg(QDir::toNativeSeparators(path), reason);
    }
    if (!file.commit())
        return QStringLiteral("Impossible d'écrire le fichier %1\u00a0: %2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    return {};
}

void ExportImageWorker::run()
{
    if (picture_.isNull()) {
        emit export_finished(false, QStringLiteral("Aucune image à sauvegarder."), QImage());
        return;
    }
    emit progress_updated(50, QStringLiteral("Sauvegarde de l'image..."));
    QString error;
    try {
        error = write_png(picture_, path_);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        logger().error(QStringLiteral("Erreur lors de l'écriture de l'export"), error);
        emit export_finished(false, error, QImage());
        return;
    }
    emit progress_updated(100, QStringLiteral("Export terminé"));
    emit export_finished(true, path_, picture_);
}
