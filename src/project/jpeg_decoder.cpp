#include "project/jpeg_decoder.h"

#include "foundation/platform_memory.h"

#include <QFile>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace jpeg_decoder {

namespace {

constexpr int BAND_ROWS = 16;
constexpr qint64 SOURCE_CHUNK = 64 * 1024;

// Errors leave libjpeg by a long jump back to the decoding function, as its own tools do: a C
// library cannot be unwound by an exception.
struct Errors
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void exit_on_error(j_common_ptr info)
{
    auto *errors = reinterpret_cast<Errors *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (extraneous bytes, a bad code in one block) are counted, not printed: Qt's reader
// shows such pictures as well. A file that ends early is caught by the source below.
void count_warning(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

// Everything a decode keeps across libjpeg's calls, outside the frame that a long jump leaves.
struct Decode
{
    jpeg_decompress_struct info {};
    Errors errors {};
    jpeg_progress_mgr progress_hook {};
    QFile *file = nullptr;
    const Request *request = nullptr;
    QImage picture;
    std::unique_ptr<uchar[]> band;
    std::unique_ptr<JOCTET[]> chunk;
    bool read_started = false;
    // The file ended, and how many warnings libjpeg had given then.
    bool ended = false;
    long warnings_at_end = 0;
    bool stopped = false;
    bool no_memory = false;
    bool created = false;
};

Decode &decode_of(j_common_ptr info)
{
    return *static_cast<Decode *>(info->client_data);
}

void init_source(j_decompress_ptr)
{ }
void term_source(j_decompress_ptr)
{ }

boolean fill_input_buffer(j_decompress_ptr info)
{
    Decode &decode = decode_of(reinterpret_cast<j_common_ptr>(info));
    const qint64 read = decode.file->read(reinterpret_cast<char *>(decode.chunk.get()), SOURCE_CHUNK);
    if (read <= 0) {
        if (!decode.read_started)
            ERREXIT(info, JERR_INPUT_EMPTY);
        // libjpeg goes on from a fake end marker, as its own sources do; it then warns only when
        // it lacked data (a file that only misses its end marker is complete).
        if (!decode.ended) {
            decode.ended = true;
            decode.warnings_at_end = info->err->num_warnings;
        }
        decode.chunk[0] = JOCTET(0xFF);
        decode.chunk[1] = JOCTET(JPEG_EOI);
        info->src->next_input_byte = decode.chunk.get();
        info->src->bytes_in_buffer = 2;
        return TRUE;
    }
    decode.read_started = true;
    info->src->next_input_byte = decode.chunk.get();
    info->src->bytes_in_buffer = size_t(read);
    return TRUE;
}

void skip_input_data(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr *source = info->src;
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        source->bytes_in_buffer = 0;
        fill_input_buffer(info);
        if (decode_of(reinterpret_cast<j_common_ptr>(info)).ended)
            return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void report_progress(j_common_ptr info)
{
    Decode &decode = decode_of(info);
    if (!decode.request || !decode.request->progress)
        return;
    const jpeg_progress_mgr &p = decode.progress_hook;
    const double pass = p.pass_limit > 0 ? std::min(1.0, double(p.pass_counter) / double(p.pass_limit)) : 0.0;
    const double done = p.total_passes > 0 ? (p.completed_passes + pass) / p.total_passes : pass;
    if (!decode.request->progress(std::clamp(done, 0.0, 1.0))) {
        decode.stopped = true;
        std::longjmp(decode.errors.jump, 1);
    }
}

void attach(Decode &decode, QFile *file)
{
    decode.file = file;
    decode.info.err = jpeg_std_error(&decode.errors.pub);
    decode.errors.pub.error_exit = exit_on_error;
    decode.errors.pub.emit_message = count_warning;
    decode.errors.message[0] = '\0';
    decode.info.client_data = &decode;
}

// Must run before any libjpeg call that may fail; sets up the source once created.
void create(Decode &decode)
{
    jpeg_create_decompress(&decode.info);
    decode.created = true;
    decode.info.src = static_cast<jpeg_source_mgr *>((*decode.info.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&decode.info), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    decode.info.src->init_source = init_source;
    decode.info.src->fill_input_buffer = fill_input_buffer;
    decode.info.src->skip_input_data = skip_input_data;
    decode.info.src->resync_to_restart = jpeg_resync_to_restart;
    decode.info.src->term_source = term_source;
    decode.info.src->bytes_in_buffer = 0;
    decode.info.src->next_input_byte = nullptr;
}

// The rows the file lacked would show as grey: such a picture is refused.
bool truncated(const Decode &decode)
{
    return decode.ended && decode.errors.pub.num_warnings > decode.warnings_at_end;
}

bool is_cmyk(J_COLOR_SPACE space)
{
    return space == JCS_CMYK || space == JCS_YCCK;
}

bool is_decodable(const jpeg_decompress_struct &info)
{
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
    case JCS_CMYK:
    case JCS_YCCK:
        return true;
    default:
        return false;
    }
}

int orientation_of_markers(const jpeg_decompress_struct &info)
{
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1)
            continue;
        const int tag = exif_orientation(marker->data, qsizetype(marker->data_length));
        if (tag != 1)
            return tag;
    }
    return 1;
}

// Reads up to the header; false after an error (the reason in decode.errors.message).
bool read_header_into(Decode &decode)
{
    if (setjmp(decode.errors.jump))
        return false;
    create(decode);
    jpeg_save_markers(&decode.info, JPEG_APP0 + 1, 0xFFFF);
    return jpeg_read_header(&decode.info, TRUE) == JPEG_HEADER_OK;
}

J_COLOR_SPACE native_space(QImage::Format format)
{
    if (format == QImage::Format_RGBA8888)
        return JCS_EXT_RGBA;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return JCS_EXT_BGRX;
#else
    return JCS_EXT_XRGB;
#endif
}

// libjpeg's CMYK is Adobe's inverted form, as Qt's reader takes it: each ink times black.
void cmyk_to_rgb(uchar *row, int width, QImage::Format format)
{
    for (int x = 0; x < width; ++x) {
        uchar *ink = row + qsizetype(x) * 4;
        const int k = ink[3];
        const uchar r = uchar(k * ink[0] / 255);
        const uchar g = uchar(k * ink[1] / 255);
        const uchar b = uchar(k * ink[2] / 255);
        if (format == QImage::Format_RGBA8888) {
            ink[0] = r;
            ink[1] = g;
            ink[2] = b;
            ink[3] = 255;
        } else {
            const quint32 pixel = qRgb(r, g, b);
            std::memcpy(ink, &pixel, 4);
        }
    }
}

// Where the stored pixel (x, y) of a width x height picture lands once turned: X = ax x + bx y + cx,
// Y = ay x + by y + cy.
struct Placement
{
    int ax, bx, cx, ay, by, cy;
};

Placement placement_for(int orientation, int width, int height)
{
    const int w = width - 1;
    const int h = height - 1;
    switch (orientation) {
    case 2:
        return { -1, 0, w, 0, 1, 0 };
    case 3:
        return { -1, 0, w, 0, -1, h };
    case 4:
        return { 1, 0, 0, 0, -1, h };
    case 5:
        return { 0, 1, 0, 1, 0, 0 };
    case 6:
        return { 0, -1, h, 1, 0, 0 };
    case 7:
        return { 0, -1, h, -1, 0, w };
    case 8:
        return { 0, 1, 0, -1, 0, w };
    default:
        return { 1, 0, 0, 0, 1, 0 };
    }
}

// Copies the band of stored rows [first, first + rows) into the turned picture. Rows are walked
// in short runs of columns, so that a quarter turn fills whole cache lines of each target row.
void place_band(QImage &picture, const Placement &p, const uchar *band, int width, int first, int rows)
{
    constexpr int RUN = 64;
    const qsizetype stride = picture.bytesPerLine() / 4;
    auto *target = reinterpret_cast<quint32 *>(picture.bits());
    const qsizetype step = qsizetype(p.ay) * stride + p.ax;
    for (int x0 = 0; x0 < width; x0 += RUN) {
        const int x1 = std::min(width, x0 + RUN);
        for (int r = 0; r < rows; ++r) {
            const int y = first + r;
            const auto *source = reinterpret_cast<const quint32 *>(band + qsizetype(r) * width * 4);
            quint32 *out = target + qsizetype(p.ay * x0 + p.by * y + p.cy) * stride + (p.ax * x0 + p.bx * y + p.cx);
            for (int x = x0; x < x1; ++x, out += step)
                *out = source[x];
        }
    }
}

// The decode proper; false after an error or a stop. Only `decode`'s members change here, so
// nothing this frame holds is lost by a long jump back to it.
bool run(Decode &decode)
{
    if (setjmp(decode.errors.jump))
        return false;
    create(decode);
    jpeg_save_markers(&decode.info, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&decode.info, TRUE) != JPEG_HEADER_OK)
        ERREXIT(&decode.info, JERR_NO_IMAGE);
    const Request &request = *decode.request;
    const bool cmyk = is_cmyk(decode.info.jpeg_color_space);
    decode.info.out_color_space = cmyk ? JCS_CMYK : native_space(request.format);
    decode.info.scale_num = unsigned(std::clamp(request.eighths, 1, 8));
    decode.info.scale_denom = 8;
    decode.progress_hook.progress_monitor = report_progress;
    decode.info.progress = &decode.progress_hook;
    jpeg_calc_output_dimensions(&decode.info);
    const int width = int(decode.info.output_width);
    const int height = int(decode.info.output_height);
    const bool turned = request.orientation >= 2 && request.orientation <= 8;
    const QSize size = turned_size(QSize(width, height), request.orientation);
    decode.picture = new_large_image(size, request.format);
    const bool direct = !turned && !cmyk;
    if (!direct)
        decode.band.reset(new (std::nothrow) uchar[size_t(width) * 4 * BAND_ROWS]);
    if (decode.picture.isNull() || (!direct && !decode.band)) {
        decode.no_memory = true;
        return false;
    }
    const Placement place = placement_for(request.orientation, width, height);

    jpeg_start_decompress(&decode.info);
    JSAMPROW rows[BAND_ROWS];
    while (decode.info.output_scanline < decode.info.output_height) {
        const int first = int(decode.info.output_scanline);
        const int wanted = std::min(BAND_ROWS, height - first);
        for (int i = 0; i < wanted; ++i)
            rows[i] = direct ? decode.picture.scanLine(first + i) : decode.band.get() + qsizetype(i) * width * 4;
        const int got = int(jpeg_read_scanlines(&decode.info, rows, JDIMENSION(wanted)));
        if (got <= 0)
            ERREXIT(&decode.info, JERR_INPUT_EOF);
        if (!direct) {
            if (cmyk) {
                for (int i = 0; i < got; ++i)
                    cmyk_to_rgb(rows[i], width, request.format);
            }
            place_band(decode.picture, place, decode.band.get(), width, first, got);
        }
    }
    if (truncated(decode))
        return false;
    jpeg_finish_decompress(&decode.info);
    return !truncated(decode);
}

QString reason_of(const Decode &decode, const QFile &file)
{
    if (decode.stopped)
        return QStringLiteral("décodage interrompu");
    if (decode.no_memory)
        return QStringLiteral("mémoire insuffisante pour l'image");
    if (truncated(decode))
        return QStringLiteral("le fichier JPEG est incomplet\u00a0: il s'arrête avant la fin de l'image");
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("lecture du fichier impossible\u00a0: %1").arg(file.errorString());
    return QStringLiteral("données JPEG illisibles (%1)").arg(QString::fromLocal8Bit(decode.errors.message));
}

bool starts_like_jpeg(QFile &file)
{
    const QByteArray start = file.peek(3);
    return start.size() == 3 && uchar(start[0]) == 0xFF && uchar(start[1]) == 0xD8 && uchar(start[2]) == 0xFF;
}

} // namespace

QSize Header::upright() const
{
    return turned_size(stored, orientation);
}

QSize turned_size(QSize size, int orientation)
{
    return orientation >= 5 && orientation <= 8 ? size.transposed() : size;
}

QSize scaled_size(QSize size, int eighths)
{
    const auto scaled = [eighths](int side) { return int((qint64(side) * eighths + 7) / 8); };
    return QSize(scaled(size.width()), scaled(size.height()));
}

int exif_orientation(const uchar *payload, qsizetype length)
{
    if (!payload || length < 6 + 8 || std::memcmp(payload, "Exif\0\0", 6) != 0)
        return 1;
    const uchar *tiff = payload + 6;
    const qint64 size = length - 6;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        little = false;
    else
        return 1;
    const auto u16 = [&](qint64 at) -> quint32 {
        return little ? quint32(tiff[at]) | quint32(tiff[at + 1]) << 8 : quint32(tiff[at]) << 8 | quint32(tiff[at + 1]);
    };
    const auto u32
        = [&](qint64 at) -> quint32 { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    if (u16(2) != 42)
        return 1;
    const qint64 directory = u32(4);
    if (directory + 2 > size)
        return 1;
    const quint32 entries = u16(directory);
    for (quint32 i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + qint64(i) * 12;
        if (entry + 12 > size)
            return 1;
        // 0x0112, of type SHORT: the value sits in the first two bytes of the value field.
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
            const quint32 value = u16(entry + 8);
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
    }
    return 1;
}

std::optional<Header> read_header(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !starts_like_jpeg(file))
        return std::nullopt;
    Decode decode;
    decode.chunk.reset(new (std::nothrow) JOCTET[SOURCE_CHUNK]);
    if (!decode.chunk)
        return std::nullopt;
    attach(decode, &file);
    std::optional<Header> header;
    if (read_header_into(decode)) {
        header = Header {};
        header->stored = QSize(int(decode.info.image_width), int(decode.info.image_height));
        header->orientation = orientation_of_markers(decode.info);
        header->progressive = decode.info.progressive_mode;
        header->decodable = is_decodable(decode.info);
        header->components = decode.info.num_components;
    }
    if (decode.created)
        jpeg_destroy_decompress(&decode.info);
    return header;
}

QImage decode(const QString &path, const Request &request, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("lecture du fichier impossible\u00a0: %1").arg(file.errorString());
        return {};
    }
    Decode decode;
    decode.request = &request;
    decode.chunk.reset(new (std::nothrow) JOCTET[SOURCE_CHUNK]);
    if (!decode.chunk) {
        if (error)
            *error = QStringLiteral("mémoire insuffisante pour l'image");
        return {};
    }
    attach(decode, &file);
    const bool done = run(decode);
    if (decode.created)
        jpeg_destroy_decompress(&decode.info);
    if (done && request.progress)
        request.progress(1.0);
    if (!done) {
        if (error)
            *error = reason_of(decode, file);
        return {};
    }
    return std::move(decode.picture);
}

} // namespace jpeg_decoder
