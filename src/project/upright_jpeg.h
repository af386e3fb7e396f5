#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// A JPEG photo whose orientation tag turns it, made into the JPEG of its upright picture with no
// tag left, so that every reader shows it the same way and the marks placed on it stay on their
// spot. The coded blocks are turned losslessly by TurboJPEG's transform where the picture's size
// allows it (TJXOPT_PERFECT: no partial block on an edge the turn moves to the top or the left),
// so the file keeps its size and its quality; otherwise the upright picture is encoded anew at
// quality 95 with the photo's own chroma subsampling. No marker of the photo is kept.
namespace upright_jpeg {

inline constexpr int ENCODE_QUALITY = 95;

enum class Route { Lossless, Encoded };

struct Result
{
    QByteArray jpeg;
    Route route = Route::Lossless;
};

// The upright JPEG of the photo at `path`, which must come out `size` large: a photo fitted
// smaller than its file when it was shown is encoded from `picture`, which gives that upright
// picture (called only when the lossless turn cannot serve). None, with a French reason in
// `error`, when the file is no JPEG with a turning tag or neither route works.
std::optional<Result> make(
    const QString &path, QSize size, const std::function<QImage()> &picture, QString *error = nullptr);

// The coded blocks of `jpeg` moved by the TurboJPEG operation `operation` (a TJXOP value), with
// no marker kept; none when a partial block would have to move or the result is not `size` large.
std::optional<QByteArray> transformed(const QByteArray &jpeg, int operation, bool progressive, QSize size);
// The chroma subsampling of the JPEG (a TJSAMP value); -1 when its header cannot be read.
int subsampling_of(const QByteArray &jpeg);

// The picture encoded at `quality` with the chroma subsampling `subsampling` (a TJSAMP value, or
// -1 for 4:2:0); empty when it cannot be.
QByteArray encode(const QImage &picture, int quality, int subsampling = -1, QString *error = nullptr);

} // namespace upright_jpeg
