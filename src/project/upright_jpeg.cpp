#include "project/upright_jpeg.h"

#include "project/jpeg_decoder.h"

#include <QFile>

#include <turbojpeg.h>

#include <memory>

namespace upright_jpeg {

namespace {

struct Handle
{
    tjhandle handle;
    explicit Handle(tjhandle opened)
        : handle(opened)
    { }
    ~Handle()
    {
        if (handle)
            tjDestroy(handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    QString error() const { return QString::fromLocal8Bit(tjGetErrorStr2(handle)); }
};

void set_error(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The transform that undoes each orientation tag, as the tag's viewers turn the picture.
int operation_for(int orientation)
{
    switch (orientation) {
    case 2:
        return TJXOP_HFLIP;
    case 3:
        return TJXOP_ROT180;
    case 4:
        return TJXOP_VFLIP;
    case 5:
        return TJXOP_TRANSPOSE;
    case 6:
        return TJXOP_ROT90;
    case 7:
        return TJXOP_TRANSVERSE;
    case 8:
        return TJXOP_ROT270;
    default:
        return TJXOP_NONE;
    }
}

} // namespace

std::optional<QByteArray> transformed(const QByteArray &jpeg, int operation, bool progressive, QSize size)
{
    Handle transformer(tjInitTransform());
    if (!transformer.handle)
        return std::nullopt;
    tjtransform transform {};
    transform.op = operation;
    transform.options = TJXOPT_PERFECT | TJXOPT_COPYNONE | (progressive ? TJXOPT_PROGRESSIVE : 0);
    unsigned char *output = nullptr;
    unsigned long output_size = 0;
    const int failed = tjTransform(transformer.handle, reinterpret_cast<const unsigned char *>(jpeg.constData()),
        static_cast<unsigned long>(jpeg.size()), 1, &output, &output_size, &transform, 0);
    const std::unique_ptr<unsigned char, void (*)(unsigned char *)> owned(output, tjFree);
    if (failed || !output)
        return std::nullopt;
    QByteArray result(reinterpret_cast<const char *>(output), qsizetype(output_size));
    // The turned size must be the picture's: a photo fitted smaller is encoded from it instead.
    Handle reader(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colours = 0;
    if (!reader.handle
        || tjDecompressHeader3(reader.handle, output, output_size, &width, &height, &subsampling, &colours) != 0
        || QSize(width, height) != size)
        return std::nullopt;
    return result;
}

int subsampling_of(const QByteArray &jpeg)
{
    Handle reader(tjInitDecompress());
    int width = 0, height = 0, subsampling = -1, colours = 0;
    if (!reader.handle
        || tjDecompressHeader3(reader.handle, reinterpret_cast<const unsigned char *>(jpeg.constData()),
               static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling, &colours)
            != 0)
        return -1;
    return subsampling;
}

QByteArray encode(const QImage &picture, int quality, int subsampling, QString *error)
{
    if (picture.isNull()) {
        set_error(error, QStringLiteral("aucune image à encoder"));
        return {};
    }
    QImage source = picture;
    int layout;
    switch (source.format()) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    case QImage::Format_RGB32:
        layout = TJPF_BGRX;
        break;
    case QImage::Format_ARGB32:
        layout = TJPF_BGRA;
        break;
#else
    case QImage::Format_RGB32:
        layout = TJPF_XRGB;
        break;
    case QImage::Format_ARGB32:
        layout = TJPF_ARGB;
        break;
#endif
    case QImage::Format_RGBA8888:
        layout = TJPF_RGBA;
        break;
    case QImage::Format_RGBX8888:
        layout = TJPF_RGBX;
        break;
    case QImage::Format_Grayscale8:
        layout = TJPF_GRAY;
        break;
    default:
        source = picture.convertToFormat(QImage::Format_RGB32);
        if (source.isNull()) {
            set_error(error, QStringLiteral("mémoire insuffisante pour encoder l'image"));
            return {};
        }
        layout = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;
        break;
    }
    if (layout == TJPF_GRAY)
        subsampling = TJSAMP_GRAY;
    else if (subsampling < 0 || subsampling >= TJ_NUMSAMP)
        subsampling = TJSAMP_420;
    Handle compressor(tjInitCompress());
    if (!compressor.handle) {
        set_error(error, QStringLiteral("encodeur JPEG indisponible"));
        return {};
    }
    unsigned char *output = nullptr;
    unsigned long output_size = 0;
    const int failed = tjCompress2(compressor.handle, source.constBits(), source.width(), int(source.bytesPerLine()),
        source.height(), layout, &output, &output_size, subsampling, quality, 0);
    const std::unique_ptr<unsigned char, void (*)(unsigned char *)> owned(output, tjFree);
    if (failed || !output) {
        set_error(error, QStringLiteral("encodage JPEG impossible\u00a0: %1").arg(compressor.error()));
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(output), qsizetype(output_size));
}

std::optional<Result> make(const QString &path, QSize size, const std::function<QImage()> &picture, QString *error)
{
    const std::optional<jpeg_decoder::Header> header = jpeg_decoder::read_header(path);
    if (!header || header->orientation == 1) {
        set_error(error, QStringLiteral("ce n'est pas une photo JPEG à redresser"));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        set_error(error, file.errorString());
        return std::nullopt;
    }
    const QByteArray jpeg = file.readAll();
    if (jpeg.isEmpty()) {
        set_error(error, QStringLiteral("fichier vide ou illisible"));
        return std::nullopt;
    }
    if (std::optional<QByteArray> turned
        = transformed(jpeg, operation_for(header->orientation), header->progressive, size))
        return Result { std::move(*turned), Route::Lossless };
    const QImage upright = picture ? picture() : QImage();
    if (upright.size() != size) {
        set_error(error, QStringLiteral("l'image redressée n'est pas disponible"));
        return std::nullopt;
    }
    QByteArray encoded = encode(upright, ENCODE_QUALITY, subsampling_of(jpeg), error);
    if (encoded.isEmpty())
        return std::nullopt;
    return Result { std::move(encoded), Route::Encoded };
}

} // namespace upright_jpeg
