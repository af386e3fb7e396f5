#include "editor/canvas_drop_target.h"

#include "editor/canvas_host.h"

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

CanvasHost *CanvasDropTarget::host() const
{
    // A drop on either canvas replaces the annotation background, through the window's context.
    return dynamic_cast<CanvasHost *>(canvas_->window());
}

bool CanvasDropTarget::take(const QMimeData *data)
{
    if (!data)
        return false;
    CanvasHost *target = host();
    if (!target)
        return false;
    if (data->hasImage()) {
        // Only an image proper; the URLs beside it are not looked at then.
        const QVariant value = data->imageData();
        if (value.metaType() != QMetaType::fromType<QImage>())
            return false;
        const QImage image = value.value<QImage>();
        return !image.isNull() && target->canvas_image_dropped(image.convertToFormat(QImage::Format_RGBA8888));
    }
    if (!data->hasUrls())
        return false;
    // The first image file named decides, even when it does not decode: the host tells why.
    for (const QUrl &url : data->urls()) {
        const QString path = url.toLocalFile();
        if (is_droppable_image_path(path))
            return target->canvas_image_file_dropped(path);
    }
    return false;
}
