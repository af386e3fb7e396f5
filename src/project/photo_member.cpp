/*
 * Chooses the cheapest faithful way to store an edited photo, trying each in turn: the untouched
 * bytes, a lossless block move, an encoding like the file's own, then one at fixed quality. A step
 * that can't be done falls through to the next, and only the last one's failure is reported. The
 * route taken is recorded in the member so that describe can word it for the log.
 */
#include "project/photo_member.h"

#include "project/upright_jpeg.h"

#include <QFileInfo>

#include <turbojpeg.h>

namespace photo_member {

namespace {

void set_error(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The TurboJPEG operation that moves the stored blocks as `turn` moves the stored pixels.
int operation_for(const PictureTurn &turn)
{
    // Pairs each turn with its operation by comparing whole turns, so the order of the entries
    // does not matter as long as they differ.
    struct Known
    {
        PictureTurn turn;
        int operation;
    };
    const Known known[] = {
        { PictureTurn::mirror(true), TJXOP_HFLIP },
        { PictureTurn::mirror(false), TJXOP_VFLIP },
        { PictureTurn::turn(1), TJXOP_ROT90 },
        { PictureTurn::turn(2), TJXOP_ROT180 },
        { PictureTurn::turn(3), TJXOP_ROT270 },
        { PictureTurn::for_orientation_tag(5), TJXOP_TRANSPOSE },
        { PictureTurn::for_orientation_tag(7), TJXOP_TRANSVERSE },
    };
    for (const Known &entry : known) {
        if (entry.turn == turn)
            return entry.operation;
    }
    // Also the answer for the identity, which make has already handled before it asks for an
    // operation.
    return TJXOP_NONE;
}

QString own_extension(const PhotoFile &file)
{
    // The name wins over the content: a PNG called plan.dat keeps "dat", while one called plan,
    // with no suffix, gets "png".
    const QString suffix = QFileInfo(file.path).suffix();
    if (!suffix.isEmpty() && !suffix.contains(QLatin1Char('/')) && !suffix.contains(QLatin1Char('\\')))
        return suffix;
    return file.is_jpeg() ? QStringLiteral("jpg") : QString::fromLatin1(file.format);
}

} // namespace

std::optional<Member> make(const PhotoFile &file, const PictureTurn &turn, bool cropped, const QImage &picture,
    QString *error, const Progress &progress)
{
    if (file.bytes.isEmpty()) {
        set_error(error, QStringLiteral("aucun fichier d'image gardé"));
        return std::nullopt;
    }
    // Tested before the format, so an unedited file of any format keeps its bytes and only an
    // edited one must be a JPEG.
    if (!cropped && turn.is_identity())
        return Member { file.bytes, own_extension(file), Route::Original, false };
    if (!file.is_jpeg()) {
        set_error(error, QStringLiteral("image modifiée d'un format autre que JPEG"));
        return std::nullopt;
    }
    // A crop rules out the block move, since the turn alone no longer leads from the file to the
    // picture.
    if (!cropped) {
        // The header is absent for a JPEG the decoder does not read, in which case the result is
        // asked for as not progressive.
        const bool progressive = file.jpeg && file.jpeg->progressive;
        if (std::optional<QByteArray> moved
            = upright_jpeg::transformed(file.bytes, operation_for(turn), progressive, picture.size()))
            return Member { std::move(*moved), QStringLiteral("jpg"), Route::Lossless, false };
    }
    // Encoded anew at the file's own quantisation: about the file's size and quality, where
    // quality 95 would make phone photos a third larger than their file.
    QString unlike;
    // The reason for a failure goes to a separate string, so that error stays untouched when the
    // encoding below succeeds.
    QByteArray alike = upright_jpeg::encode_like(picture, file.bytes, progress, &unlike);
    if (!alike.isEmpty())
        return Member { std::move(alike), QStringLiteral("jpg"), Route::Encoded, true };
    // The chroma subsampling still comes from the file; only the quantisation falls back on the
    // fixed quality.
    QByteArray encoded = upright_jpeg::encode(picture, ENCODE_QUALITY, upright_jpeg::subsampling_of(file.bytes), error);
    if (encoded.isEmpty())
        return std::nullopt;
    return Member { std::move(encoded), QStringLiteral("jpg"), Route::Encoded, false };
}

std::optional<Member> make(const Source &source, QString *error, const Progress &progress)
{
    return make(source.file, source.turn, source.cropped, source.picture, error, progress);
}

QString describe(const Member &member)
{
    switch (member.route) {
    case Route::Original:
        return QStringLiteral("photo gardée telle qu'elle a été lue");
    case Route::Lossless:
        return QStringLiteral("photo tournée sans perte");
    case Route::Encoded:
        // Leaves the switch because this route has two wordings, told apart by own_quantisation.
        break;
    }
    return member.own_quantisation
        ? QStringLiteral("photo réencodée en JPEG avec les tables de quantification de son fichier")
        : QStringLiteral("photo réencodée en JPEG (qualité %1)").arg(ENCODE_QUALITY);
}

} // namespace photo_member
