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
// so the file keeps its size and its quality; otherwise the upright picture is encoded anew with the
// photo's own quantisation tables and chroma subsampling (encode_like), which keeps about its size
// and quality, or at quality 95 for a colour layout that cannot be reproduced. Whether the blocks
// can move is decided from the header, before any block is read. No marker of the photo is kept.
namespace upright_jpeg {

inline constexpr int ENCODE_QUALITY = 95;

enum class Route { Lossless, Encoded };

struct Result
{
    QByteArray jpeg;
    Route route = Route::Lossless;
    // For Route::Encoded: made with the photo's own quantisation tables (else at ENCODE_QUALITY).
    bool own_quantisation = false;
};

// The share of an encode done, 0 to 1, told on the encoding thread.
using Progress = std::function<void(double done)>;

// The upright JPEG of the photo at `path`, which must come out `size` large: a photo fitted
// smaller than its file when it was shown is encoded from `picture`, which gives that upright
// picture (called only when the lossless turn cannot serve). None, with a French reason in
// `error`, when the file is no JPEG with a turning tag or neither route works.
std::optional<Result> make(
    const QString &path, QSize size, const std::function<QImage()> &picture, QString *error = nullptr);

// True when the coded blocks of `jpeg` moved by the TurboJPEG operation `operation` (a TJXOP value)
// make a picture `size` large with no partial block moved to the top or the left; told from the
// header alone. False for a photo fitted smaller than its file.
bool lossless_fits(const QByteArray &jpeg, int operation, QSize size);
// The coded blocks of `jpeg` moved by the TurboJPEG operation `operation` (a TJXOP value), with
// no marker kept; none when a partial block would have to move or the result is not `size` large
// (known before any block is moved).
std::optional<QByteArray> transformed(const QByteArray &jpeg, int operation, bool progressive, QSize size);
// The chroma subsampling of the JPEG (a TJSAMP value); -1 when its header cannot be read.
int subsampling_of(const QByteArray &jpeg);

// The picture encoded at `quality` with the chroma subsampling `subsampling` (a TJSAMP value, or
// -1 for 4:2:0); empty when it cannot be.
QByteArray encode(const QImage &picture, int quality, int subsampling = -1, QString *error = nullptr);
// The picture encoded as `original` (the JPEG it was decoded from) was: its quantisation tables,
// its colour layout (grey, YCbCr or RGB), its chroma subsampling, progressive when it was, with
// Huffman tables made for the picture. A photo encoded anew this way keeps about the size and the
// quality of its file. Empty, the reason in `error`, for a layout it cannot reproduce (CMYK, 12
// bits) or when the encode fails.
QByteArray encode_like(
    const QImage &picture, const QByteArray &original, const Progress &progress = {}, QString *error = nullptr);

} // namespace upright_jpeg
