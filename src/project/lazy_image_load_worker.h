#pragma once

#include "project/image_reading.h"
#include "project/image_source.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QThread>

#include <optional>

// Loads and fits a background too large to decode on the interface thread. It only decodes,
// copies, fits and converts images: no widget, scene or pixmap is touched here. Results cross
// to the interface thread as queued signals, in emission order.
class LazyImageLoadWorker : public QThread
{
    Q_OBJECT

public:
    // No fitting when `maximum` is none; a file is turned as `orientation` says. The source is
    // not used by anyone else while the worker runs (images are shared read-only).
    LazyImageLoadWorker(ImageSource source, std::optional<QSize> maximum, QObject *parent = nullptr,
        ImageOrientation orientation = ImageOrientation::AsStored);
    // Waits for the load to end: a thread is never destroyed while it runs.
    ~LazyImageLoadWorker() override;

signals:
    // 10, 30, 60, 90 and 100 as the load advances.
    void progress_updated(int percent);
    // Once, at success: the fitted RGBA image and the picture as decoded, before fitting.
    void image_loaded(const QImage &image, const QImage &unfitted);
    // Once, at failure; no image_loaded follows.
    void error_occurred(const QString &message);

protected:
    void run() override;

private:
    ImageSource source_;
    std::optional<QSize> maximum_;
    ImageOrientation orientation_;
};
