#pragma once

#include "project/jpeg_decoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>

#include <optional>

// A background's file read once, whole: its bytes and what its header says. The bytes are kept
// from the moment the photo is chosen, so that a save stores them even when the file has gone
// meanwhile, and every decode (the preview, the fitted picture) reads them rather than the file.
struct PhotoFile
{
    QString path; // where the bytes were read from
    QDateTime modified; // the file's time stamp when it was read
    QByteArray bytes;
    QByteArray format; // the format found from the content ("jpeg", "png", ...)
    QSize stored; // the picture's size as coded, before any orientation tag
    // For a JPEG that the decoder reads, its header; other files go through Qt's readers.
    std::optional<jpeg_decoder::Header> jpeg;

    bool is_jpeg() const { return format == "jpeg"; }
};
Q_DECLARE_METATYPE(PhotoFile)

// A photo decoded for a project about to take it: its fitted picture and its file, or the French
// reason it was refused for.
struct DecodedPhoto
{
    QImage picture;
    // Also given with a refusal when the file was read and its header accepted.
    std::optional<PhotoFile> file;
    QString refusal;
    // No picture yet, and no refusal: one above the large-picture threshold still decoding, for
    // the display that follows.
    bool lands_later = false;
};

// Reads the file and its header, and checks the size it declares against the limits, before any
// pixel is allocated. None, with a French reason in `error`, for a file that cannot be read,
// holds no picture a reader knows, or declares a picture beyond MAX_SOURCE_IMAGE_PIXELS.
std::optional<PhotoFile> read_photo_file(const QString &path, QString *error = nullptr);
// The same for bytes already in memory.
std::optional<PhotoFile> photo_file_from_bytes(QByteArray bytes, const QString &path, QString *error = nullptr);
