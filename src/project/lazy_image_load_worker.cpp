#include "project/lazy_image_load_worker.h"

#include "foundation/logger.h"
#include "project/background_renderer.h"

#include <new>
#include <stdexcept>

LazyImageLoadWorker::LazyImageLoadWorker(
    ImageSource source, std::optional<QSize> maximum, QObject *parent, ImageOrientation orientation)
    : QThread(parent)
    , source_(std::move(source))
    , maximum_(maximum)
    , orientation_(orientation)
{ }

LazyImageLoadWorker::~LazyImageLoadWorker()
{
    wait();
}

void LazyImageLoadWorker::run()
{
    emit progress_updated(10);
    try {
        QImage unfitted;
        if (const auto *path = std::get_if<QString>(&source_))
            unfitted = background_image::decode_for_fit(*path, maximum_, orientation_);
        else if (const auto *memory = std::get_if<QImage>(&source_))
            unfitted = *memory;
        if (unfitted.isNull())
            throw std::runtime_error("aucune image à charger");
        emit progress_updated(30);
        const QImage fitted = background_image::fit_image(unfitted, maximum_);
        emit progress_updated(60);
        const QImage image = background_image::to_rgba(fitted);
        emit progress_updated(90);
        if (image.isNull()) {
            emit error_occurred(QStringLiteral("La conversion de l'image a échoué"));
            return;
        }
        emit progress_updated(100);
        emit image_loaded(image, unfitted);
    } catch (const std::bad_alloc &) {
        const QString text = QStringLiteral("Mémoire insuffisante pour charger l'image");
        logger().error(QStringLiteral("Erreur lors du chargement lazy de l'image: %1").arg(text));
        emit error_occurred(text);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        logger().error(QStringLiteral("Erreur lors du chargement lazy de l'image: %1").arg(text));
        emit error_occurred(text);
    }
}
