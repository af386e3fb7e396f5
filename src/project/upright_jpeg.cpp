/*
 * Turns a photo into an upright JPEG by trying the most faithful route first and the most general
 * one last. make reads the whole file, asks transformed to move the coded blocks, then falls back
 * on encode_like and finally on encode, both fed with the caller's upright picture. TurboJPEG
 * serves the transform, the header reads and the plain encode; encode_like works on libjpeg
 * itself, because it sets the quantisation tables and sampling factors one by one. Failures come
 * back as an empty result with an optional reason, and no state is kept between calls.
 */
#include "project/upright_jpeg.h"

#include "project/jpeg_decoder.h"

#include <QFile>

#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" {
#include <jpeglib.h>
}

namespace upright_jpeg {

namespace {

// Owns one TurboJPEG handle for a scope, so that every early return destroys it. The handle is
// null when the library could not open one, and the functions below test for that first.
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
    // Two copies would destroy the same handle twice.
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
    // Tags 5 to 8 swap width and height, tags 2 to 4 do not. Tag 6, for one, gives TJXOP_ROT90, a
    // quarter turn clockwise. Any other value gives TJXOP_NONE, which moves no block.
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

bool swaps_sides(int operation)
{
    return operation == TJXOP_TRANSPOSE || operation == TJXOP_TRANSVERSE || operation == TJXOP_ROT90
        || operation == TJXOP_ROT270;
}

// Errors leave libjpeg by a long jump back to the encoding function: a C library cannot be
// unwound by an exception.
struct ErrorJump
{
    // Must stay the first member: libjpeg only holds the address of pub, and jump_out casts that
    // address back to the whole ErrorJump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's own error_exit, which would end the process. It must not return to its
// caller, so the message is formatted first and the jump then lands on the setjmp in
// run_like_encode.
void jump_out(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorJump *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void stay_quiet(j_common_ptr, int)
{ }

// What an encode keeps across libjpeg's calls, outside the frame a long jump leaves.
struct LikeEncode
{
    jpeg_decompress_struct original {};
    jpeg_compress_struct out {};
    ErrorJump errors {};
    // Each flag is set right after its create call, so that the destructor only destroys objects
    // libjpeg has set up.
    bool original_created = false;
    bool out_created = false;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // The original's colour layout is not one this encoder reproduces.
    bool unsupported = false;
    const QImage *picture = nullptr;
    J_COLOR_SPACE input_space = JCS_UNKNOWN;
    int input_components = 0;
    const Progress *progress = nullptr;

    ~LikeEncode()
    {
        if (original_created)
            jpeg_destroy_decompress(&original);
        if (out_created)
            jpeg_destroy_compress(&out);
        std::free(buffer);
    }
};

// Leaves the finished JPEG in e.buffer, or returns false with either e.unsupported set or
// libjpeg's message in e.errors. What must survive a jump lives in e, owned by the caller: a local
// of this frame changed after setjmp would have no reliable value, and a jump must not skip a C++
// destructor.
bool run_like_encode(LikeEncode &e, const QByteArray &source)
{
    if (setjmp(e.errors.jump))
        return false;
    // jpeg_std_error fills the whole handler table, so the two replacements have to come after it.
    e.original.err = jpeg_std_error(&e.errors.pub);
    e.errors.pub.error_exit = jump_out;
    e.errors.pub.emit_message = stay_quiet;
    jpeg_create_decompress(&e.original);
    e.original_created = true;
    jpeg_mem_src(&e.original, reinterpret_cast<const unsigned char *>(source.constData()),
        static_cast<unsigned long>(source.size()));
    // The header alone brings the colour space, the sampling factors and the quantisation tables;
    // no pixel of the original is decoded.
    jpeg_read_header(&e.original, TRUE);
    const J_COLOR_SPACE space = e.original.jpeg_color_space;
    const bool grey = space == JCS_GRAYSCALE;
    // encode_like chose the input rows before this header was read, so grey on one side and colour
    // on the other is refused here.
    if ((space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB) || e.original.data_precision != 8
        || grey != (e.input_components == 1)) {
        e.unsupported = true;
        return false;
    }

    e.out.err = &e.errors.pub;
    jpeg_create_compress(&e.out);
    e.out_created = true;
    // The library allocates and grows this memory itself; buffer and size describe the complete
    // file once jpeg_finish_compress has run.
    jpeg_mem_dest(&e.out, &e.buffer, &e.size);
    const QImage &picture = *e.picture;
    e.out.image_width = JDIMENSION(picture.width());
    e.out.image_height = JDIMENSION(picture.height());
    e.out.input_components = e.input_components;
    e.out.in_color_space = e.input_space;
    // jpeg_set_defaults needs in_color_space to be set already. It and jpeg_set_colorspace both
    // reset the component settings, so the photo's own values can only be copied after the two
    // calls.
    jpeg_set_defaults(&e.out);
    jpeg_set_colorspace(&e.out, space);
    if (e.out.num_components != e.original.num_components) {
        e.unsupported = true;
        return false;
    }
    for (int i = 0; i < NUM_QUANT_TBLS; ++i) {
        const JQUANT_TBL *table = e.original.quant_tbl_ptrs[i];
        if (!table)
            continue;
        // The stored table holds 16-bit values and jpeg_add_quant_table takes unsigned int, hence
        // the copy. The FALSE below lifts the baseline limit, so a value above 255 is not cut down
        // to 255.
        unsigned int values[DCTSIZE2];
        for (int k = 0; k < DCTSIZE2; ++k)
            values[k] = table->quantval[k];
        // At a scale of 100 % the values are taken as they are.
        jpeg_add_quant_table(&e.out, i, values, 100, FALSE);
    }
    for (int c = 0; c < e.out.num_components; ++c) {
        const jpeg_component_info &from = e.original.comp_info[c];
        if (!e.original.quant_tbl_ptrs[from.quant_tbl_no]) {
            e.unsupported = true;
            return false;
        }
        jpeg_component_info &to = e.out.comp_info[c];
        // Factors of 2 x 2 on the first component and 1 x 1 on the others are 4:2:0, for example.
        // Copying them also covers layouts that have no TJSAMP name.
        to.h_samp_factor = from.h_samp_factor;
        to.v_samp_factor = from.v_samp_factor;
        to.quant_tbl_no = from.quant_tbl_no;
    }
    // Huffman tables fitted to the picture need a pass over all its coefficients first, so output
    // is still being written in jpeg_finish_compress, after the progress has reached 1.
    e.out.optimize_coding = TRUE;
    e.out.dct_method = JDCT_ISLOW;
    if (e.original.progressive_mode)
        jpeg_simple_progression(&e.out);
    jpeg_start_compress(&e.out, TRUE);
    constexpr int BAND_ROWS = 16;
    JSAMPROW rows[BAND_ROWS];
    const int height = picture.height();
    // The library's own row counter drives the loop. For 50 rows the bands are 16, 16, 16 and 2,
    // and the progress told is 0.32, 0.64, 0.96 and 1.
    while (int(e.out.next_scanline) < height) {
        const int first = int(e.out.next_scanline);
        const int count = std::min(BAND_ROWS, height - first);
        for (int i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(picture.constScanLine(first + i));
        jpeg_write_scanlines(&e.out, rows, JDIMENSION(count));
        if (e.progress && *e.progress)
            (*e.progress)(double(e.out.next_scanline) / double(height));
    }
    jpeg_finish_compress(&e.out);
    return true;
}

} // namespace

// A 4:2:0 photo has units of 16 x 16 pixels. At 4032 x 3024 under TJXOP_ROT90 the asked size must
// be 3024 x 4032, and 3024 is 189 x 16, so it fits. At 4000 x 3000 the height leaves 8 rows over
// and the answer is false.
bool lossless_fits(const QByteArray &jpeg, int operation, QSize size)
{
    Handle reader(tjInitDecompress());
    int width = 0, height = 0, subsampling = -1, colours = 0;
    // The range test on subsampling must come before it is used as an index into tjMCUWidth and
    // tjMCUHeight.
    if (!reader.handle
        || tjDecompressHeader3(reader.handle, reinterpret_cast<const unsigned char *>(jpeg.constData()),
               static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling, &colours)
            != 0
        || subsampling < 0 || subsampling >= TJ_NUMSAMP)
        return false;
    const QSize stored(width, height);
    if ((swaps_sides(operation) ? stored.transposed() : stored) != size)
        return false;
    // The edges a move brings to the top or the left must hold whole blocks (TJXOPT_PERFECT).
    const bool whole_columns = width % tjMCUWidth[subsampling] == 0;
    const bool whole_rows = height % tjMCUHeight[subsampling] == 0;
    // The stored right edge moves to the top or left under HFLIP and ROT270, the bottom edge under
    // VFLIP and ROT90, both under ROT180 and TRANSVERSE. The remaining operations keep the top
    // left corner where it is, so partial blocks stay on the right and at the bottom.
    switch (operation) {
    case TJXOP_HFLIP:
    case TJXOP_ROT270:
        return whole_columns;
    case TJXOP_VFLIP:
    case TJXOP_ROT90:
        return whole_rows;
    case TJXOP_ROT180:
    case TJXOP_TRANSVERSE:
        return whole_columns && whole_rows;
    default:
        return true;
    }
}

QByteArray encode_like(const QImage &picture, const QByteArray &original, const Progress &progress, QString *error)
{
    if (picture.isNull()) {
        set_error(error, QStringLiteral("aucune image à encoder"));
        return {};
    }
    LikeEncode e;
    QImage source = picture;
    // The original decides, not the picture: a grey photo may well be held in a 32-bit format.
    if (subsampling_of(original) == TJSAMP_GRAY) {
        source = picture.convertToFormat(QImage::Format_Grayscale8);
        e.input_space = JCS_GRAYSCALE;
        e.input_components = 1;
    } else {
        switch (picture.format()) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        // These formats store 32-bit words, so their byte order in memory depends on the machine:
        // blue comes first on little endian. The fourth byte is ignored, alpha included.
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            e.input_space = JCS_EXT_BGRX;
            break;
#else
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            e.input_space = JCS_EXT_XRGB;
            break;
#endif
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBX8888:
            e.input_space = JCS_EXT_RGBX;
            break;
        default:
            source = picture.convertToFormat(QImage::Format_RGB32);
            e.input_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
            break;
        }
        e.input_components = 4;
    }
    if (source.isNull()) {
        set_error(error, QStringLiteral("mémoire insuffisante pour encoder l'image"));
        return {};
    }
    e.picture = &source;
    e.progress = &progress;
    if (!run_like_encode(e, original) || !e.buffer) {
        set_error(error,
            e.unsupported ? QStringLiteral("disposition des couleurs de la photo non reproduite")
                          : QStringLiteral("encodage JPEG impossible\u00a0: %1").arg(QString::fromLocal8Bit(e.errors.message)));
        return {};
    }
    // The bytes are copied, as e frees its buffer when this function returns.
    return QByteArray(reinterpret_cast<const char *>(e.buffer), qsizetype(e.size));
}

std::optional<QByteArray> transformed(const QByteArray &jpeg, int operation, bool progressive, QSize size)
{
    // Decided from the header: a photo fitted smaller, or edges of partial blocks, would have the
    // whole file moved for nothing.
    if (!lossless_fits(jpeg, operation, size))
        return std::nullopt;
    Handle transformer(tjInitTransform());
    if (!transformer.handle)
        return std::nullopt;
    tjtransform transform {};
    transform.op = operation;
    // TJXOPT_COPYNONE leaves the orientation tag out; if it stayed, viewers would turn the upright
    // blocks a second time.
    transform.options = TJXOPT_PERFECT | TJXOPT_COPYNONE | (progressive ? TJXOPT_PROGRESSIVE : 0);
    unsigned char *output = nullptr;
    unsigned long output_size = 0;
    const int failed = tjTransform(transformer.handle, reinterpret_cast<const unsigned char *>(jpeg.constData()),
        static_cast<unsigned long>(jpeg.size()), 1, &output, &output_size, &transform, 0);
    // output was passed in as null, so TurboJPEG allocated it and tjFree has to release it,
    // whichever return is taken.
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
    // A grey source has no chroma, so the asked subsampling gives way. A value outside the TJSAMP
    // range, such as the -1 of subsampling_of, becomes 4:2:0.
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
    // The row length is passed because QImage pads rows to 4 bytes: a grey picture 10 pixels wide
    // takes 12 bytes a row.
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
        return Result { std::move(*turned), Route::Lossless, false };
    // A null image measures 0 x 0, so a missing callback or a failed picture is caught by the same
    // test as one of the wrong size.
    const QImage upright = picture ? picture() : QImage();
    if (upright.size() != size) {
        set_error(error, QStringLiteral("l'image redressée n'est pas disponible"));
        return std::nullopt;
    }
    // No error pointer is given here: encode may still succeed, and the caller must not find a
    // reason left over from this attempt.
    if (QByteArray alike = encode_like(upright, jpeg); !alike.isEmpty())
        return Result { std::move(alike), Route::Encoded, true };
    QByteArray encoded = encode(upright, ENCODE_QUALITY, subsampling_of(jpeg), error);
    if (encoded.isEmpty())
        return std::nullopt;
    return Result { std::move(encoded), Route::Encoded, false };
}

} // namespace upright_jpeg
