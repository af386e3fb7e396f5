#pragma once

#include "project/image_reading.h"
#include "project/image_source.h"
#include "project/photo_preview.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class LazyImageLoadWorker;

// Runs one LazyImageLoadWorker and turns its result into a pixmap on the interface thread
// before handing it to the caller. Dropping the loader (or cancel) while its worker runs only
// detaches the worker: the thread finishes on its own and deletes itself, and none of the
// callbacks runs any more. Interface thread only.
class LazyImageLoader : public QObject
{
    Q_OBJECT

public:
    // (pixmap of the fitted image, the fitted RGBA image, the picture as decoded before fitting)
    using LoadedCallback = std::function<void(const QPixmap &, const QImage &, const QImage &)>;
    using ErrorCallback = std::function<void(const QString &)>;
    using ProgressCallback = std::function<void(int)>;
    // (pixmap of the preview, the size of the picture it stands for)
    using PreviewCallback = std::function<void(const QPixmap &, QSize)>;

    // The widget is a reference for the caller's dialogs only; it does not own the loader.
    explicit LazyImageLoader(QWidget *parent_widget = nullptr);
    ~LazyImageLoader() override;

    // Starts a worker for the source and the maximum size (none: no fitting), a file turned as
    // `orientation` says. Callbacks run on the interface thread in the order the worker
    // reported. False, starting nothing, while a load of this loader is still running.
    bool load_image_async(const ImageSource &source, LoadedCallback on_loaded, ErrorCallback on_error = {},
        ProgressCallback on_progress = {}, std::optional<QSize> maximum = std::nullopt,
        ImageOrientation orientation = ImageOrientation::AsStored);
    // For the next load of a file: the preview of `plan` is decoded besides the full picture and
    // handed to `on_preview` first.
    void request_preview(const photo_preview::Plan &plan, PreviewCallback on_preview);
    // Detaches a running worker and asks it to stop: it finishes on its own; no callback follows.
    void cancel();
    bool is_running() const;

    QWidget *parent_widget() const { return parent_widget_.data(); }
    // The worker of the load in progress; null once it is deleted or detached.
    LazyImageLoadWorker *current_worker() const;

private:
    QPointer<QWidget> parent_widget_;
    QPointer<LazyImageLoadWorker> worker_;
    std::optional<photo_preview::Plan> preview_plan_;
    PreviewCallback on_preview_;
    // Renewed by every load and cancel: a report already queued for an older load is dropped.
    quint64 generation_ = 0;
};
