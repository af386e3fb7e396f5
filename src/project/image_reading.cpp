/*
 * Reads pictures through QImageReader, from a path or from bytes in memory, with the format found
 * from the content and the orientation rule set before decoding. The probe stops at the header,
 * while the byte reader returns the file undecoded, for a later decode from memory. Failures come
 * back as null images, empty optionals or a failure value.
 */
#include "project/image_reading.h"

#include "project/image_limits.h"

#include <QBuffer>
#include <QFile>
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
    // The reader reports the size before any turn. The Rotate90 flag is also part of the 270
    // degree and mirrored quarter turns, so 4000 x 3000 becomes 3000 x 4000 for each of them, but
    // not for a half turn.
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
    // On success the caller's error string is left untouched.
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

std::optional<ReadFailure> probe_file(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // Recognising the format is not enough: a valid size shows that the header could be parsed
    // too.
    if (reader.canRead() && reader.size().isValid())
        return std::nullopt;
    switch (reader.error()) {
    case QImageReader::FileNotFoundError:
        return ReadFailure { ErrorKind::FileNotFound, QStringLiteral("le fichier est introuvable"),
            reader.errorString() };
    case QImageReader::DeviceError:
        return ReadFailure { ErrorKind::OperatingSystem, QStringLiteral("le fichier ne peut pas être lu"),
            reader.errorString() };
    case QImageReader::UnsupportedFormatError:
        return ReadFailure { ErrorKind::UnreadableImage,
            QStringLiteral("son contenu n'est pas celui d'une image d'un format reconnu"), reader.errorString() };
    // Reached when the format was recognised but the header gave no usable size, or when the
    // reader set no specific error.
    default:
        break;
    }
    return ReadFailure { ErrorKind::UnreadableImage, QStringLiteral("l'en-tête de l'image est endommagé"),
        reader.errorString() };
}

std::optional<QByteArray> read_bytes(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("lecture du fichier impossible\u00a0: %1").arg(file.errorString());
        return std::nullopt;
    }
    // Checked before readAll, so an oversized file is never loaded; exactly 500 MB still passes.
    if (file.size() > MAX_IMAGE_FILE_SIZE) {
        if (error)
            *error = QStringLiteral("le fichier fait %1 Mo, au-delà des %2 Mo qu'un projet peut contenir")
                         .arg(file.size() / (1024 * 1024))
                         .arg(MAX_IMAGE_FILE_SIZE / (1024 * 1024));
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    // readAll returns what it got before a failure, so only the error state tells partial data
    // from a whole file.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("lecture du fichier impossible\u00a0: %1").arg(file.errorString());
        return std::nullopt;
    }
    return data;
}

QImage read_data(const QByteArray &data, ImageOrientation orientation)
{
    // Declared before the reader, which only borrows it, so that it is destroyed after it.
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
