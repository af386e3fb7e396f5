#pragma once

#include "project/image_reading.h"
#include "project/image_source.h"
#include "project/photo_file.h"
#include "project/photo_preview.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QThread>

#include <atomic>
#include <optional>

// What a background load is asked for.
struct PhotoRequest
{
    ImageSource source;
    // No fitting when none.
    std::optional<QSize> maximum;
    // How a file is read (in-memory pictures are taken as they are).
    ImageOrientation orientation = ImageOrientation::AsStored;
    // The canvas a file is shown on, in device pixels: a JPEG large enough for it gets a preview,
    // planned from its header, before its full picture. Empty: no preview.
    QSize display;
    // A preview planned by the caller, in place of the one `display` would give.
    std::optional<photo_preview::Plan> preview;
    // The file as already read (bytes kept by the project, or a picture's bytes from memory): its
    // picture is decoded from these bytes, the file on disk left alone. Takes the place of a
    // path in `source`.
    std::optional<PhotoFile> file;
};

// Loads one background on a thread of its own: reads a file once, whole, with its header (the
// declared size checked before any pixel is allocated), decodes the preview asked for beside the
// full picture, then fits the picture and puts it in the form the project keeps. It only reads,
// decodes, copies, fits and converts images: no widget, scene or pixmap is touched here. Results
// cross to the interface thread as queued signals, in emission order.
class LazyImageLoadWorker : public QThread
{
    Q_OBJECT

public:
    // Progress reported at the start and once the picture is decoded, fitted and converted; a
    // JPEG's decode advances between the first two as its rows arrive.
    static constexpr int STARTED = 10;
    static constexpr int DECODED = 80;
    static constexpr int FITTED = 90;
    static constexpr int DONE = 100;

    explicit LazyImageLoadWorker(PhotoRequest request, QObject *parent = nullptr);
    // No fitting when `maximum` is none; a file is turned as `orientation` says. The source is
    // not used by anyone else while the worker runs (images are shared read-only).
    LazyImageLoadWorker(ImageSource source, std::optional<QSize> maximum, QObject *parent = nullptr,
        ImageOrientation orientation = ImageOrientation::AsStored);
    // Waits for the load to end: a thread is never destroyed while it runs.
    ~LazyImageLoadWorker() override;

    // Before start: a file source is also decoded as this preview.
    void set_preview(const photo_preview::Plan &plan) { request_.preview = plan; }
    // Ends the decode early and reports nothing more: for a load nobody waits for any longer.
    void request_stop() { stop_ = true; }

signals:
    // STARTED, the decode's share as the rows come, DECODED, FITTED and DONE.
    void progress_updated(int percent);
    // A file source, read and its header checked: before any picture of it.
    void file_read(const PhotoFile &file);
    // The preview, in 32-bit RGB, with the size of the picture it stands for; before image_loaded.
    void preview_ready(const QImage &preview, QSize picture);
    // Once, at success: the fitted image in the form the project keeps it (32-bit RGB when
    // opaque, which a pixmap shares) and the picture as decoded, before fitting.
    void image_loaded(const QImage &image, const QImage &unfitted);
    // Once, at failure, with the French reason; no image_loaded follows.
    void error_occurred(const QString &message);

protected:
    void run() override;

private:
    void load();

    PhotoRequest request_;
    std::atomic_bool stop_ { false };
};
