#include "editor/canvas_drop_target.h"

#include "editor/canvas_host.h"
#include "foundation/logger.h"
#include "foundation/user_errors.h"
#include "project/image_reading.h"
#include "project/read_failure.h"

#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

CanvasDropTarget::CanvasDropTarget(QWidget *canvas)
    : canvas_(canvas)
{ }

bool CanvasDropTarget::is_droppable_image_path(const QString &path)
{
    static const char *const suffixes[] = { ".png", ".jpg", ".jpeg", ".bmp", ".gif", ".webp", ".tif", ".tiff" };
    const QString lower = path.toLower();
    for (const char *suffix : suffixes) {
        if (lower.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

bool CanvasDropTarget::welcomes(const QMimeData *data)
{
    return data && (data->hasImage() || data->hasUrls());
}

bool CanvasDropTarget::take(const QMimeData *data)
{
    if (!data)
        return false;
    QImage image;
    if (data->hasImage()) {
        // Only an image proper; the URLs beside it are not looked at then.
        const QVariant value = data->imageData();
        if (value.metaType() == QMetaType::fromType<QImage>())
            image = value.value<QImage>();
    } else if (data->hasUrls()) {
        // The first image file named decides, even when it does not decode: then the user is
        // told why, and the drop is taken.
        for (const QUrl &url : data->urls()) {
            const QString path = url.toLocalFile();
            if (!is_droppable_image_path(path))
                continue;
            QString decoder_words;
            std::optional<ReadFailure> failure = image_reading::probe_file(path);
            if (!failure) {
                image = image_reading::read_file(path, ImageOrientation::Upright, &decoder_words);
                if (image.isNull())
                    failure = ReadFailure { ErrorKind::UnreadableImage, QStringLiteral("l'image est endommagée"),
                        decoder_words };
            }
            if (failure) {
                report_unreadable_drop(path, *failure);
                return true;
            }
            break;
        }
    }
    if (image.isNull())
        return false;
    // A drop on either canvas replaces the annotation background, through the window's context.
    auto *host = dynamic_cast<CanvasHost *>(canvas_->window());
    if (!host)
        return false;
    return host->canvas_image_dropped(image.convertToFormat(QImage::Format_RGBA8888));
}

void CanvasDropTarget::report_unreadable_drop(const QString &path, const ReadFailure &failure)
{
    logger().error(QStringLiteral("Image déposée illisible %1: %2").arg(path, failure.logged()));
    show_user_friendly_error(canvas_->window(),
        unreadable_error(QStringLiteral("L'image '%1'").arg(QFileInfo(path).fileName()), failure),
        QStringLiteral("le chargement de l'image"));
}
