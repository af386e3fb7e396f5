/*
 * Runs one background load at a time on a worker thread and relays its results as signals. The
 * callback form only wires those signals to functions, then goes through the same load as the
 * signal form. Each relay carries the generation of its load and stays silent once a later load or
 * a cancel has moved the counter on. A preview plan must be set before the load it is for, since
 * that load uses it up.
 */
#include "project/lazy_image_loader.h"

#include "foundation/logger.h"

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
    // The pointer is a QPointer, so it turns null by itself once the finished worker is deleted.
    return worker_ && worker_->isRunning();
}

bool LazyImageLoader::load(const PhotoRequest &request)
{
    // Refused before the plan is touched, so a planned preview survives a refused load.
    if (is_running())
        return false;
    PhotoRequest asked = request;
    if (preview_plan_ && !asked.preview)
        asked.preview = preview_plan_;
    // Reset even when the request brought its own preview, so that a plan never reaches a second
    // load.
    preview_plan_.reset();
    // No parent: the worker must be able to outlive this loader and the window.
    auto *worker = new LazyImageLoadWorker(std::move(asked), nullptr);
    worker_ = worker;
    // The worker is its own receiver here, so this connection outlives both the loader and the
    // disconnect in cancel, and the thread object is still freed.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // For example, a load that takes generation 1 and is then cancelled leaves the counter at 2,
    // so its reports compare 1 with 2 and are dropped.
    const quint64 generation = ++generation_;
    const auto current = [this, generation] { return generation == generation_; };
    connect(worker, &LazyImageLoadWorker::progress_updated, this, [this, current](int percent) {
        if (current())
            emit progress_updated(percent);
    });
    connect(worker, &LazyImageLoadWorker::file_read, this, [this, current](const PhotoFile &file) {
        if (current())
            emit file_read(file);
    });
    connect(worker, &LazyImageLoadWorker::preview_ready, this, [this, current](const QImage &preview, QSize picture) {
        if (current())
            emit preview_ready(QPixmap::fromImage(preview), picture);
    });
    connect(
        worker, &LazyImageLoadWorker::image_loaded, this, [this, current](const QImage &image, const QImage &unfitted) {
            if (current())
                emit photo_loaded(QPixmap::fromImage(image), image, unfitted);
        });
    connect(worker, &LazyImageLoadWorker::error_occurred, this, [this, current](const QString &message) {
        if (current())
            emit load_failed(message);
    });
    worker->start();
    return true;
}

bool LazyImageLoader::load_image_async(const ImageSource &source, LoadedCallback on_loaded, ErrorCallback on_error,
    ProgressCallback on_progress, std::optional<QSize> maximum, ImageOrientation orientation)
{
    if (is_running())
        return false;
    // The callbacks of an earlier load go with it.
    disconnect(this, nullptr, this, nullptr);
    // A source that is not a path gets no preview callback, and the stored one is cleared below
    // all the same.
    if (on_preview_ && preview_plan_ && std::holds_alternative<QString>(source))
        connect(this, &LazyImageLoader::preview_ready, this, on_preview_);
    on_preview_ = {};
    if (on_loaded)
        connect(this, &LazyImageLoader::photo_loaded, this, on_loaded);
    if (on_error)
        connect(this, &LazyImageLoader::load_failed, this, on_error);
    if (on_progress)
        connect(this, &LazyImageLoader::progress_updated, this, on_progress);
    return load(PhotoRequest { source, maximum, orientation, QSize(), std::nullopt, std::nullopt });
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
    // The worker is deleted through deleteLater, hence from the event loop, so the pointer taken
    // above stays valid to the end of this call.
    worker->request_stop();
    if (worker->isRunning())
        logger().debug(QStringLiteral("Chargement d'image annulé : le chargement se termine en arrière-plan"));
}

#include "moc_lazy_image_loader.cpp"
