#include "project/lazy_image_load_worker.h"

#include "foundation/logger.h"
#include "project/background_renderer.h"

#include <QScopeGuard>

#include <atomic>
#include <future>
#include <new>
#include <stdexcept>
#include <system_error>

LazyImageLoadWorker::LazyImageLoadWorker(PhotoRequest request, QObject *parent)
    : QThread(parent)
    , request_(std::move(request))
{ }

LazyImageLoadWorker::LazyImageLoadWorker(
    ImageSource source, std::optional<QSize> maximum, QObject *parent, ImageOrientation orientation)
    : LazyImageLoadWorker(
        PhotoRequest { std::move(source), maximum, orientation, QSize(), std::nullopt, std::nullopt }, parent)
{ }

LazyImageLoadWorker::~LazyImageLoadWorker()
{
    wait();
}

void LazyImageLoadWorker::run()
{
    emit progress_updated(STARTED);
    try {
        load();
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

void LazyImageLoadWorker::load()
{
    // Waits for the preview's thread on every way out of the load; a load that fails stops it
    // first: a damaged file costs one decode up to its damage, not two.
    std::atomic_bool preview_wanted { true };
    std::future<void> preview;
    const auto end_preview = qScopeGuard([&] {
        preview_wanted = false;
        if (preview.valid())
            preview.wait();
    });
    QImage unfitted;
    if (request_.file || std::holds_alternative<QString>(request_.source)) {
        QString reason;
        std::optional<PhotoFile> file = request_.file;
        if (!file)
            file = read_photo_file(std::get<QString>(request_.source), &reason);
        if (!file)
            throw std::runtime_error(reason.toStdString());
        emit file_read(*file);
        std::optional<photo_preview::Plan> plan = request_.preview;
        if (!plan && request_.maximum)
            plan = photo_preview::plan_for(*file, request_.orientation, request_.display, *request_.maximum);
        // A file of several scans has every coefficient of the full-size picture held by each
        // decoder that reads it, whatever its reduction: two at once would double the largest
        // buffer of the load, and the preview would come barely before the picture.
        if (file->jpeg && file->jpeg->multi_scan)
            plan.reset();
        if (plan) {
            try {
                // The bytes are shared, not copied.
                preview = std::async(std::launch::async, [this, &preview_wanted, photo = *file, plan = *plan] {
                    QString failure;
                    const QImage picture = photo_preview::decode(
                        photo, plan, &failure, [this, &preview_wanted] { return preview_wanted && !stop_; });
                    if (!picture.isNull() && !stop_)
                        emit preview_ready(picture, plan.picture);
                });
            } catch (const std::system_error &) {
                // No thread for it: the full picture alone.
            }
        }
        int reported = STARTED;
        unfitted
            = background_image::decode_for_fit(*file, request_.maximum, request_.orientation, true, [&](double done) {
                  const int percent = STARTED + int(done * (DECODED - STARTED));
                  if (percent > reported && percent < DECODED) {
                      reported = percent;
                      emit progress_updated(percent);
                  }
                  return !stop_;
              });
    } else if (const auto *memory = std::get_if<QImage>(&request_.source)) {
        unfitted = *memory;
    }
    if (unfitted.isNull())
        throw std::runtime_error("aucune image à charger");
    emit progress_updated(DECODED);
    const QImage fitted = background_image::fit_image(unfitted, request_.maximum);
    emit progress_updated(FITTED);
    const QImage image = background_image::working_picture(fitted);
    if (preview.valid())
        preview.wait();
    if (image.isNull()) {
        emit error_occurred(QStringLiteral("La conversion de l'image a échoué"));
        return;
    }
    emit progress_updated(DONE);
    emit image_loaded(image, unfitted);
}

#include "moc_lazy_image_load_worker.cpp"
