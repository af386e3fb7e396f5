#include "project/image_reading.h"

#include <QBuffer>
#include <QImageReader>

namespace image_reading {

void apply_orientation(QImageReader &reader, ImageOrientation orientation)
{
    reader.setAutoTransform(orientation == ImageOrientation::Upright);
}

bool is_turned(QImageReader &reader)
{
    return reader.transformation() != QImageIOHandler::TransformationNone;
}

QSize read_size(QImageReader &reader, ImageOrientation orientation)
{
    const QSize stored = reader.size();
    if (orientation == ImageOrientation::Upright
        && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        return stored.transposed();
    return stored;
}

QImage read_file(const QString &path, ImageOrientation orientation, QString *error)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    apply_orientation(reader, orientation);
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

QImage read_data(const QByteArray &data, ImageOrientation orientation)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    apply_orientation(reader, orientation);
    return reader.read();
}

} // namespace image_reading
