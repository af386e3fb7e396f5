#pragma once

#include "project/photo_file.h"
#include "project/picture_turn.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// What a save (or the autosave) stores for a background that came from a file, so that a JPEG
// photo stays a JPEG through every whole-image edit and an unedited one keeps its very bytes:
// - the picture is the file's own (no turn, no crop): the file's bytes as they were read;
// - a JPEG turned or mirrored: its coded blocks moved losslessly by TurboJPEG's transform where
//   the picture's size allows it (no partial block on an edge the move brings to the top or the
//   left), else the picture encoded anew at quality 95 with the photo's own chroma subsampling;
// - a JPEG cropped (and whatever followed): the picture encoded anew the same way;
// - any other format edited: nothing here, the caller stores the picture in memory as PNG.
namespace photo_member {

inline constexpr int ENCODE_QUALITY = 95;

enum class Route { Original, Lossless, Encoded };

struct Member
{
    QByteArray bytes;
    // The member's extension, without the dot: the file's own for its bytes, "jpg" otherwise.
    QString extension;
    Route route = Route::Original;
};

// The member for `picture` (the project's picture in memory), made from `file` by `turn` and,
// when `cropped`, a crop since; none (the reason in `error`) when the picture must be stored as
// PNG, or the JPEG cannot be made.
std::optional<Member> make(
    const PhotoFile &file, const PictureTurn &turn, bool cropped, const QImage &picture, QString *error = nullptr);

} // namespace photo_member
