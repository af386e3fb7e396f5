/*
 * Builds a PhotoFile from a path or from bytes, refusing bad input before any pixel is decoded.
 * The path route first looks at the start of a large file, then reads it whole and hands the bytes
 * to the other route. That one tries the JPEG header reader first and falls back on Qt's readers
 * for other content.
 */
#include "project/photo_file.h"

#include "project/image_reading.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

std::optional<PhotoFile> photo_file_from_bytes(QByteArray bytes, const QString &path, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    PhotoFile photo;
    photo.path = path;
    if (jpeg_decoder::looks_like_jpeg(bytes)) {
        QString reason;
        photo.jpeg = jpeg_decoder::read_header(bytes, &reason);
        if (!photo.jpeg)
            return fail(reason);
        photo.format = "jpeg";
        photo.stored = photo.jpeg->stored;
        // The format stays "jpeg" and the size is kept, so the Qt branch below is skipped; only
        // the header goes, which marks the file as one for Qt's readers.
        if (!photo.jpeg->decodable)
            photo.jpeg.reset();
    }
    if (photo.format.isEmpty()) {
        // The buffer points at the local bytes, so it lives in this block only and is gone before
        // they are moved into the photo.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The content decides, so a PNG renamed to .bmp is still reported as a PNG.
        reader.setDecideFormatFromContent(true);
        photo.format = reader.format();
        photo.stored = reader.size();
        if (photo.format.isEmpty() || !photo.stored.isValid())
            return fail(QStringLiteral("son contenu n'est pas celui d'une image d'un format reconnu"));
    }
    if (const std::optional<QString> refusal = jpeg_decoder::size_refusal(photo.stored))
        return fail(*refusal);
    photo.bytes = std::move(bytes);
    return photo;
}

namespace {

// A JPEG whose segments ahead of the picture run past what any camera writes is refused from its
// first megabytes, before the rest of a file of hundreds of megabytes is read.
std::optional<QString> long_header_refusal(const QString &path)
{
    QFile file(path);
    // A file that won't open gives no refusal here; the full read that follows reports it.
    if (!file.open(QIODevice::ReadOnly) || file.size() <= jpeg_decoder::MAX_HEADER_BYTES)
        return std::nullopt;
    return jpeg_decoder::header_length_refusal(file.read(jpeg_decoder::MAX_HEADER_BYTES + 4));
}

} // namespace

std::optional<PhotoFile> read_photo_file(const QString &path, QString *error)
{
    // Taken before the read, so a file rewritten meanwhile keeps the older stamp rather than
    // passing for the newer version.
    const QDateTime modified = QFileInfo(path).lastModified();
    if (const std::optional<QString> refusal = long_header_refusal(path)) {
        if (error)
            *error = *refusal;
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = image_reading::read_bytes(path, error);
    if (!bytes)
        return std::nullopt;
    std::optional<PhotoFile> photo = photo_file_from_bytes(std::move(*bytes), path, error);
    if (photo)
        photo->modified = modified;
    return photo;
}
