#include "project/lazy_image_load_worker.h"

#include "foundation/logger.h"
#include "project/background_renderer.h"

#include <future>
#include <new>
#include <stdexcept>
#include <system_error>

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
    emit progress_updated(STARTED);
    // Waits for the preview's thread on every way out of the load.
    std::future<void> preview;
    try {
        QImage unfitted;
        if (const auto *path = std::get_if<QString>(&source_)) {
            if (preview_) {
                try {
                    preview = std::async(std::launch::async, [this, file = *path, plan = *preview_] {
                        QString reason;
                        const QImage picture = photo_preview::decode(file, plan, &reason);
                        if (!picture.isNull() && !stop_)
                            emit preview_ready(picture, plan.picture);
                    });
                } catch (const std::system_error &) {
                    // No thread for it: the full picture alone.
                }
            }
            int reported = STARTED;
            unfitted = background_image::decode_for_fit(*path, maximum_, orientation_, true, [&](double done) {
                const int percent = STARTED + int(done * (DECODED - STARTED));
                if (percent > reported && percent < DECODED) {
                    reported = percent;
                    emit progress_updated(percent);
                }
                return !stop_;
            });
        } else if (const auto *memory = std::get_if<QImage>(&source_)) {
            unfitted = *memory;
        }
        if (unfitted.isNull())
            throw std::runtime_error("aucune image à charger");
        emit progress_updated(DECODED);
        const QImage fitted = background_image::fit_image(unfitted, maximum_);
        emit progress_updated(FITTED);
        const QImage image = background_image::working_picture(fitted);
        if (image.isNull()) {
            emit error_occurred(QStringLiteral("La conversion de l'image a échoué"));
            return;
        }
        if (preview.valid())
            preview.wait();
        emit progress_updated(DONE);
        emit image_loaded(image, unfitted);
    } catch (const std::bad_alloc &) {
        const QString text = QStringLiteral("Mémoire insuffisante pour charger l'image");
        logger().error(QStringLiteral("Erreur lors du chargement lazy de l'image: %1").arg(text));
        emit error_occurred(text);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        if (stop_) {
            logger().debug(QStringLiteral("Chargement lazy de l'image arrêté : %1").arg(text));
            return;
        }
        logger().error(QStringLiteral("Erreur lors du chargement lazy de l'image: %1").arg(text));
        emit error_occurred(text);
    }
}
