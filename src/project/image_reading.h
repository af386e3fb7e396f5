#pragma once

#include "project/read_failure.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QImageReader;

// Whether a decoder turns a picture as its orientation tag says (the EXIF tag of JPEG and TIFF
// files, written by cameras and phones held sideways).
//
// A photo is turned upright when it becomes a project's background: a file chosen for a new
// project, a dropped or pasted picture. From then on the project's picture is those upright
// pixels, and what the project keeps of it (its image member, the autosave's copy) is read as
// stored, whatever tag it carries: projects saved before the tags were read placed their marks
// on the stored pixels, and keep them there.
enum class ImageOrientation { AsStored, Upright };

// Every image reader of the background pipeline, the drop and the clipboard sets its rule here.
namespace image_reading {

void apply_orientation(QImageReader &reader, ImageOrientation orientation);
// True when the reader's orientation tag turns or mirrors its picture.
bool is_turned(QImageReader &reader);
// The size of the picture as the reader will give it: sides swapped for a quarter turn.
QSize read_size(QImageReader &reader, ImageOrientation orientation);
// The file's picture, or null (the reader's message in error, when given).
QImage read_file(const QString &path, ImageOrientation orientation, QString *error = nullptr);
// Whether the file is a picture a reader knows, from its header alone (the format found from
// the content, the size given): nothing, or why not. Cheap enough to ask before a project
// takes the file as its background; a picture whose pixels are damaged passes.
std::optional<ReadFailure> probe_file(const QString &path);
// The file's bytes, or none with a French reason in `error`: unreadable, or larger than
// MAX_IMAGE_FILE_SIZE (no project could hold it).
std::optional<QByteArray> read_bytes(const QString &path, QString *error = nullptr);
// An encoded picture (any format the readers know, found from the content), or null.
QImage read_data(const QByteArray &data, ImageOrientation orientation);

} // namespace image_reading
