#pragma once

#include "project/image_reading.h"
#include "project/image_source.h"
#include "project/lazy_image_load_worker.h"
#include "project/photo_file.h"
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

// The photo loader: one call (load) takes a background from its source to what the canvas shows,
// on a LazyImageLoadWorker thread, and reports back on the interface thread, in this order: the
// progress, the file as read (its bytes and header, read once), a preview when one was planned,
// then the fitted picture with its pixmap, or the refusal with its French reason. Pixmaps are
// made here, on the interface thread, never on the worker. Dropping the loader (or cancel) while
// its worker runs only detaches the worker: the thread finishes on its own and deletes itself,
// and nothing more is reported. Interface thread only.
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

    // Starts the load; false, starting nothing, while a load of this loader is still running.
    bool load(const PhotoRequest &request);
    // The same with callbacks in place of the signals: a worker for the source and the maximum
    // size (none: no fitting), a file turned as `orientation` says.
    bool load_image_async(const ImageSource &source, LoadedCallback on_loaded, ErrorCallback on_error = {},
        ProgressCallback on_progress = {}, std::optional<QSize> maximum = std::nullopt,
        ImageOrientation orientation = ImageOrientation::AsStored);
    // For the next load of a file: the preview of `plan` is decoded besides the full picture and
    // handed to `on_preview` first.
    void request_preview(const photo_preview::Plan &plan, PreviewCallback on_preview);
    // Detaches a running worker and asks it to stop: it finishes on its own; nothing follows.
    void cancel();
    bool is_running() const;

    QWidget *parent_widget() const { return parent_widget_.data(); }
    // The worker of the load in progress; null once it is deleted or detached.
    LazyImageLoadWorker *current_worker() const;

signals:
    void progress_updated(int percent);
    void file_read(const PhotoFile &file);
    void preview_ready(const QPixmap &preview, QSize picture);
    // The pixmap shares the fitted picture's pixels (it is the picture without adjustments).
    void photo_loaded(const QPixmap &pixmap, const QImage &picture, const QImage &unfitted);
    void load_failed(const QString &reason);

private:
    QPointer<QWidget> parent_widget_;
    QPointer<LazyImageLoadWorker> worker_;
    std::optional<photo_preview::Plan> preview_plan_;
    PreviewCallback on_preview_;
    // Renewed by every load and cancel: a report already queued for an older load is dropped.
    quint64 generation_ = 0;
};
