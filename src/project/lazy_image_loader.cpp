#include "project/lazy_image_loader.h"

#include "foundation/logger.h"
#include "project/lazy_image_load_worker.h"

LazyImageLoader::LazyImageLoader(QWidget *parent_widget)
    : parent_widget_(parent_widget)
{ }

LazyImageLoader::~LazyImageLoader()
{
    cancel();
}

LazyImageLoadWorker *LazyImageLoader::current_worker() const
{
    return worker_.data();
}

bool LazyImageLoader::is_running() const
{
    return worker_ && worker_->isRunning();
}

bool LazyImageLoader::load_image_async(const ImageSource &source, LoadedCallback on_loaded, ErrorCallback on_error,
    ProgressCallback on_progress, std::optional<QSize> maximum, ImageOrientation orientation)
{
    if (is_running())
        return false;
    // No parent: the worker must be able to outlive this loader and the window.
    auto *worker = new LazyImageLoadWorker(source, maximum, nullptr, orientation);
    worker_ = worker;
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    const quint64 generation = ++generation_;
    if (preview_plan_ && on_preview_ && std::holds_alternative<QString>(source)) {
        worker->set_preview(*preview_plan_);
        connect(worker, &LazyImageLoadWorker::preview_ready, this,
            [this, generation, callback = std::move(on_preview_)](const QImage &preview, QSize picture) {
                if (generation == generation_)
                    callback(QPixmap::fromImage(preview), picture);
            });
    }
    preview_plan_.reset();
    on_preview_ = {};
    connect(worker, &LazyImageLoadWorker::image_loaded, this,
        [this, generation, callback = std::move(on_loaded)](const QImage &image, const QImage &unfitted) {
            if (!callback || generation != generation_)
                return;
            // Pixmaps are made here, on the interface thread, never on the worker.
            callback(QPixmap::fromImage(image), image, unfitted);
        });
    if (on_error) {
        connect(worker, &LazyImageLoadWorker::error_occurred, this,
            [this, generation, callback = std::move(on_error)](const QString &message) {
                if (generation == generation_)
                    callback(message);
            });
    }
    if (on_progress) {
        connect(worker, &LazyImageLoadWorker::progress_updated, this,
            [this, generation, callback = std::move(on_progress)](int percent) {
                if (generation == generation_)
                    callback(percent);
            });
    }
    worker->start();
    return true;
}

void LazyImageLoader::request_preview(const photo_preview::Plan &plan, PreviewCallback on_preview)
{
    preview_plan_ = plan;
    on_preview_ = std::move(on_preview);
}

void LazyImageLoader::cancel()
{
    ++generation_;
    LazyImageLoadWorker *worker = worker_.data();
    worker_ = nullptr;
    if (!worker)
        return;
    // Results already queued to us are dropped with the connections.
    disconnect(worker, nullptr, this, nullptr);
    worker->request_stop();
    if (worker->isRunning())
        logger().debug(QStringLiteral("Chargement d'image annulé : le chargement se termine en arrière-plan"));
}
