#pragma once

#include "project/photo_file.h"
#include "project/picture_turn.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

// What a save (or the autosave) stores for a background that came from a file, so that a JPEG
// photo stays a JPEG through every whole-image edit and an unedited one keeps its very bytes:
// - the picture is the file's own (no turn, no crop): the file's bytes as they were read;
// - a JPEG turned or mirrored: its coded blocks moved losslessly by TurboJPEG's transform where
//   the picture's size allows it (no partial block on an edge the move brings to the top or the
//   left, and the picture not fitted smaller than the file: both told by the header), else the
//   picture encoded anew with the photo's own quantisation tables and chroma subsampling, which
//   keeps about the file's size and quality (at quality 95 for a layout that cannot be
//   reproduced, such as CMYK);
// - a JPEG cropped (and whatever followed): the picture encoded anew the same way;
// - any other format edited: nothing here, the caller stores the picture in memory as PNG.
// Making one only reads its inputs: it may run on any thread while nobody changes them.
namespace photo_member {

inline constexpr int ENCODE_QUALITY = 95;

enum class Route { Original, Lossless, Encoded };

struct Member
{
    QByteArray bytes;
    // The member's extension, without the dot: the file's own for its bytes, "jpg" otherwise.
    QString extension;
    Route route = Route::Original;
    // For Route::Encoded: made with the photo's own quantisation tables (else at ENCODE_QUALITY).
    bool own_quantisation = false;
};

// What a member is made from: copies that share the picture's pixels and the file's bytes.
struct Source
{
    PhotoFile file;
    PictureTurn turn;
    bool cropped = false;
    QImage picture;
};

// The share of the making done, 0 to 1, told on the making thread.
using Progress = std::function<void(double done)>;

// The member for `picture` (the project's picture in memory), made from `file` by `turn` and,
// when `cropped`, a crop since; none (the reason in `error`) when the picture must be stored as
// PNG, or the JPEG cannot be made.
std::optional<Member> make(const PhotoFile &file, const PictureTurn &turn, bool cropped, const QImage &picture,
    QString *error = nullptr, const Progress &progress = {});
std::optional<Member> make(const Source &source, QString *error = nullptr, const Progress &progress = {});

// How the member was made, for the log: "as read", "turned losslessly", "encoded anew with ...".
QString describe(const Member &member);

} // namespace photo_member
