#include "project/temporary_picture_store.h"

#include "foundation/logger.h"
#include "project/project_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

TemporaryPictureStore::TemporaryPictureStore(ProjectManager *project, QObject *parent)
    : QObject(parent)
    , project_(project)
{
}

TemporaryPictureStore::~TemporaryPictureStore()
{
    // A writer reports to this object: it must be done before this goes.
    for (QFuture<void> &write : pending_)
        write.waitForFinished();
}

void TemporaryPictureStore::write(const QImage &picture)
{
    // A PNG of a picture made from a JPEG photo would only cost time and disk (photo_member.h).
    if (project_->state.background_file.is_jpeg())
        return;
    const QString folder = project_->temp_project_dir();
    const QString name
        = QStringLiteral("pasted_image_%1.png").arg(QUuid::createUuid().toString(QUuid::Id128).left(8).toLower());
    const QString path = QDir(folder).filePath(name);
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                       [](const QFuture<void> &write) { return write.isFinished(); }),
        pending_.end());
    // Encoding a photo as PNG takes far longer than any edit of it: it runs on a worker, on a
    // shared copy of the pixels. The destructor waits for the worker, so the queued report
    // never outlives this object.
    pending_.push_back(QtConcurrent::run([this, picture, folder, path] {
        QString failure;
        if (!QDir().mkpath(folder)) {
            failure = QStringLiteral("dossier temporaire introuvable");
        } else {
            QImageWriter writer(path, "png");
            if (!writer.write(picture)) {
                failure = writer.errorString();
                // A half-written picture must never be taken for the background later.
                QFile::remove(path);
            }
        }
        QMetaObject::invokeMethod(
            this, [this, key = picture.cacheKey(), path, failure] { on_written(key, path, failure); },
            Qt::QueuedConnection);
    }));
}

void TemporaryPictureStore::on_written(qint64 image_key, const QString &path, const QString &failure)
{
    if (!failure.isEmpty()) {
        logger().error(QStringLiteral("Impossible de sauvegarder l'image collée : %1").arg(failure));
        return;
    }
    if (project_->_original_pil_image_cache().cacheKey() != image_key) {
        // Another picture replaced this one meanwhile; its own file is on its way.
        QFile::remove(path);
        return;
    }
    project_->set_current_image_path(path);
    logger().info(QStringLiteral("Image collée sauvegardée temporairement : %1").arg(QDir::toNativeSeparators(path)));
}

void TemporaryPictureStore::wait()
{
    for (QFuture<void> &write : pending_)
        write.waitForFinished();
    pending_.clear();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

#include "moc_temporary_picture_store.cpp"
