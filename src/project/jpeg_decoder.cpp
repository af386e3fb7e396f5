#include "project/jpeg_decoder.h"

#include "foundation/platform_memory.h"
#include "project/image_limits.h"
#include "project/image_reading.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace jpeg_decoder {

namespace {

constexpr int BAND_ROWS = 16;
// Of an APP1 segment, at most this much is read for its orientation tag (a whole segment).
constexpr qsizetype APP1_READ_LIMIT = 0xFFFF;

// Errors leave libjpeg by a long jump back to the decoding function, as its own tools do: a C
// library cannot be unwound by an exception.
struct Errors
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Why a decode was given up, besides libjpeg's own errors.
enum class Damage {
    None,
    // The data ended before the picture did: the end of the file.
    Truncated,
    // A scan's data ended early, cut by the next marker or the end-of-image marker.
    ScanCut,
    // A scan refines what no earlier scan sent, or again what one already finished.
    BogusProgression,
    // The image ended before its scans had sent every component's picture.
    MissingScans,
    TooManyScans,
    TooLarge,
    // The segments before the first scan run beyond MAX_HEADER_BYTES.
    HeaderTooLong,
};

// The bytes of every scan together weigh this share of a multi-scan decode, the rows after them
// the rest.
constexpr double SCANS_SHARE = 0.7;

// Everything a decode keeps across libjpeg's calls, outside the frame that a long jump leaves.
struct Decode
{
    jpeg_decompress_struct info {};
    Errors errors {};
    jpeg_progress_mgr progress_hook {};
    const JOCTET *data = nullptr;
    size_t size = 0;
    const Request *request = nullptr;
    QImage picture;
    std::unique_ptr<uchar[]> band;
    bool read_started = false;
    // A multi-scan file's scans are being read, before any row comes out.
    bool reading_scans = false;
    bool multi_scan = false;
    double reported = 0;
    // The data ran out: libjpeg was handed a fake end marker.
    bool ended = false;
    bool stopped = false;
    bool no_memory = false;
    bool created = false;
    Damage damage = Damage::None;
    QSize declared;
    int orientation = 1;
    bool exif_seen = false;
    // The components that some scan carried, by index (sequential files with one scan each).
    quint32 scanned_components = 0;
    // The APP1 segment being read: held here, as nothing that owns memory may live in a frame
    // that a long jump leaves.
    QByteArray app1;
};

Decode &decode_of(j_common_ptr info)
{
    return *static_cast<Decode *>(info->client_data);
}

[[noreturn]] void give_up(Decode &decode, Damage damage)
{
    decode.damage = damage;
    std::longjmp(decode.errors.jump, 1);
}

void exit_on_error(j_common_ptr info)
{
    auto *errors = reinterpret_cast<Errors *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Most warnings (extraneous bytes between markers, a bad code in one block) are counted, not
// printed: Qt's reader shows such pictures as well. A scan whose data stops early, and a
// progression that contradicts itself, make the picture partly grey or the decode endless: those
// end the decode at once.
void on_warning(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    ++info->err->num_warnings;
    Decode &decode = decode_of(info);
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:
        give_up(decode, decode.ended ? Damage::Truncated : Damage::ScanCut);
    case JWRN_JPEG_EOF:
        give_up(decode, Damage::Truncated);
    case JWRN_BOGUS_PROGRESSION:
        give_up(decode, Damage::BogusProgression);
    default:
        break;
    }
}

void init_source(j_decompress_ptr)
{ }
void term_source(j_decompress_ptr)
{ }

const JOCTET FAKE_END[2] = { 0xFF, JPEG_EOI };

boolean fill_input_buffer(j_decompress_ptr info)
{
    Decode &decode = decode_of(reinterpret_cast<j_common_ptr>(info));
    if (!decode.read_started && decode.size > 0) {
        decode.read_started = true;
        info->src->next_input_byte = decode.data;
        info->src->bytes_in_buffer = decode.size;
        return TRUE;
    }
    if (!decode.read_started)
        ERREXIT(info, JERR_INPUT_EMPTY);
    // libjpeg goes on from a fake end marker, as its own sources do; it then warns only when it
    // lacked data (a file that only misses its end marker is complete).
    decode.ended = true;
    info->src->next_input_byte = FAKE_END;
    info->src->bytes_in_buffer = 2;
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

// One byte of the source; false once the data has run out.
bool next_byte(j_decompress_ptr info, uchar &byte)
{
    jpeg_source_mgr *source = info->src;
    if (source->bytes_in_buffer == 0) {
        fill_input_buffer(info);
        if (decode_of(reinterpret_cast<j_common_ptr>(info)).ended)
            return false;
    }
    byte = *source->next_input_byte++;
    --source->bytes_in_buffer;
    return true;
}

// APP1 segments are read for the orientation tag alone, from the first Exif segment: libjpeg's
// own saving would keep every segment of a file made of thousands of them.
boolean read_app1(j_decompress_ptr info)
{
    Decode &decode = decode_of(reinterpret_cast<j_common_ptr>(info));
    uchar high = 0, low = 0;
    if (!next_byte(info, high) || !next_byte(info, low))
        give_up(decode, Damage::Truncated);
    const qsizetype length = ((qsizetype(high) << 8) | low) - 2;
    if (length <= 0)
        return TRUE;
    jpeg_source_mgr *source = info->src;
    // The whole file is in the one buffer: a segment that runs past it runs past the file.
    if (qsizetype(source->bytes_in_buffer) < length)
        give_up(decode, Damage::Truncated);
    const uchar *payload = source->next_input_byte;
    if (!decode.exif_seen && length >= 6 && std::memcmp(payload, "Exif\0\0", 6) == 0) {
        decode.exif_seen = true;
        decode.orientation = exif_orientation(payload, std::min(length, APP1_READ_LIMIT));
    }
    source->next_input_byte += length;
    source->bytes_in_buffer -= size_t(length);
    return TRUE;
}

void report_progress(j_common_ptr info)
{
    Decode &decode = decode_of(info);
    const jpeg_decompress_struct &d = decode.info;
    if (d.input_scan_number > MAX_SCANS)
        give_up(decode, Damage::TooManyScans);
    for (int i = 0; i < d.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        if (d.cur_comp_info[i] && d.cur_comp_info[i]->component_index < 32)
            decode.scanned_components |= quint32(1) << d.cur_comp_info[i]->component_index;
    }
    if (!decode.request || !decode.request->progress)
        return;
    // libjpeg's own pass estimate assumes a handful of scans and stalls on a file with more: the
    // share comes from the bytes read and the rows given out instead.
    double done;
    if (decode.reading_scans) {
        const double read = decode.ended || decode.size == 0
            ? 1.0
            : double(decode.size - d.src->bytes_in_buffer) / double(decode.size);
        done = SCANS_SHARE * read;
    } else {
        const double rows = d.output_height > 0 ? double(d.output_scanline) / double(d.output_height) : 0.0;
        done = decode.multi_scan ? SCANS_SHARE + (1.0 - SCANS_SHARE) * rows : rows;
    }
    decode.reported = std::max(decode.reported, std::clamp(done, 0.0, 1.0));
    if (!decode.request->progress(decode.reported)) {
        decode.stopped = true;
        std::longjmp(decode.errors.jump, 1);
    }
}

void attach(Decode &decode, const QByteArray &data)
{
    decode.data = reinterpret_cast<const JOCTET *>(data.constData());
    decode.size = size_t(data.size());
    decode.info.err = jpeg_std_error(&decode.errors.pub);
    decode.errors.pub.error_exit = exit_on_error;
    decode.errors.pub.emit_message = on_warning;
    decode.errors.message[0] = '\0';
    decode.info.client_data = &decode;
}

// Must run before any libjpeg call that may fail; sets up the source and the limits once created.
void create(Decode &decode)
{
    jpeg_create_decompress(&decode.info);
    decode.created = true;
    decode.info.mem->max_memory_to_use = MAX_DECODER_MEMORY;
    decode.info.src = static_cast<jpeg_source_mgr *>((*decode.info.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&decode.info), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    decode.info.src->init_source = init_source;
    decode.info.src->fill_input_buffer = fill_input_buffer;
    decode.info.src->skip_input_data = skip_input_data;
    decode.info.src->resync_to_restart = jpeg_resync_to_restart;
    decode.info.src->term_source = term_source;
    decode.info.src->bytes_in_buffer = 0;
    decode.info.src->next_input_byte = nullptr;
    jpeg_set_marker_processor(&decode.info, JPEG_APP0 + 1, read_app1);
    decode.progress_hook.progress_monitor = report_progress;
    decode.info.progress = &decode.progress_hook;
}

// The header read and its declared size checked, before anything is allocated for the picture.
void read_checked_header(Decode &decode)
{
    if (jpeg_read_header(&decode.info, TRUE) != JPEG_HEADER_OK)
        ERREXIT(&decode.info, JERR_NO_IMAGE);
    decode.declared = QSize(int(decode.info.image_width), int(decode.info.image_height));
    if (size_refusal(decode.declared))
        give_up(decode, Damage::TooLarge);
}

// Once every scan is in: each component must have come in some scan, and a progressive picture
// must have received the whole of its DC and first AC coefficients, with no refinement left
// halfway. An image that ends before that shows partly grey or as blocks.
bool all_scans_in(const Decode &decode)
{
    const jpeg_decompress_struct &d = decode.info;
    if (d.progressive_mode && d.coef_bits) {
        for (int c = 0; c < d.num_components; ++c) {
            if (d.coef_bits[c][0] != 0 || d.coef_bits[c][1] != 0)
                return false;
            for (int k = 2; k < DCTSIZE2; ++k) {
                if (d.coef_bits[c][k] > 0)
                    return false;
            }
        }
        return true;
    }
    for (int c = 0; c < d.num_components && c < 32; ++c) {
        if (!(decode.scanned_components & (quint32(1) << c)))
            return false;
    }
    return true;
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

// Reads up to the header; false after an error or a refusal (the reason in `decode`).
bool read_header_into(Decode &decode)
{
    if (setjmp(decode.errors.jump))
        return false;
    create(decode);
    read_checked_header(decode);
    return true;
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

// The decode proper; false after an error, a refusal or a stop. Only `decode`'s members change
// here, so nothing this frame holds is lost by a long jump back to it.
bool run(Decode &decode)
{
    if (setjmp(decode.errors.jump))
        return false;
    create(decode);
    read_checked_header(decode);
    const Request &request = *decode.request;
    const bool cmyk = is_cmyk(decode.info.jpeg_color_space);
    decode.info.out_color_space = cmyk ? JCS_CMYK : native_space(request.format);
    decode.info.scale_num = unsigned(std::clamp(request.eighths, 1, 8));
    decode.info.scale_denom = 8;
    jpeg_calc_output_dimensions(&decode.info);
    const int width = int(decode.info.output_width);
    const int height = int(decode.info.output_height);
    const bool turned = request.orientation >= 2 && request.orientation <= 8;
    const bool direct = !turned && !cmyk;

    // A progressive or multi-scan file is read whole here, into libjpeg's coefficient buffers
    // (bounded by its memory limit), before the picture is allocated: damage found meanwhile
    // costs no picture.
    decode.multi_scan = jpeg_has_multiple_scans(&decode.info);
    decode.reading_scans = decode.multi_scan;
    jpeg_start_decompress(&decode.info);
    decode.reading_scans = false;
    if (decode.multi_scan && !all_scans_in(decode))
        give_up(decode, Damage::MissingScans);
    const QSize size = turned_size(QSize(width, height), request.orientation);
    decode.picture = new_large_image(size, request.format);
    if (!direct)
        decode.band.reset(new (std::nothrow) uchar[size_t(width) * 4 * BAND_ROWS]);
    if (decode.picture.isNull() || (!direct && !decode.band)) {
        decode.no_memory = true;
        return false;
    }
    const Placement place = placement_for(request.orientation, width, height);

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
    if (!all_scans_in(decode))
        give_up(decode, Damage::MissingScans);
    jpeg_finish_decompress(&decode.info);
    return true;
}

bool out_of_memory(const Decode &decode)
{
    const int code = decode.errors.pub.msg_code;
    return decode.no_memory || code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE || code == JERR_TFILE_CREATE;
}

// A walk over the file's markers, as libjpeg reads them but without decoding: the segments
// before the first scan are counted, and every scan's header is followed to tell which
// coefficients the scans present would complete. Linear in the file's size, with no allocation
// beyond a few numbers per component.
Damage damage_from_markers(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    bool progressive = false;
    bool framed = false;
    int scans = 0;
    // By component, in frame order: its id, and for each coefficient the precision still
    // missing once the scans so far are in (-1: never sent, 0: complete).
    std::vector<int> ids;
    std::vector<std::array<int, DCTSIZE2>> bits;
    std::vector<bool> carried;
    qsizetype at = 2;
    while (at + 1 < size) {
        if (bytes[at] != 0xFF) {
            // Extraneous bytes between segments, which libjpeg skips as well.
            ++at;
            continue;
        }
        const int marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == JPEG_EOI)
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 4 > size)
            break;
        const qsizetype length = (qsizetype(bytes[at + 2]) << 8) | bytes[at + 3];
        const qsizetype body = at + 4;
        const qsizetype end = at + 2 + length;
        if (scans == 0 && end > MAX_HEADER_BYTES)
            return Damage::HeaderTooLong;
        if (length < 2 || end > size)
            break;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !framed && length >= 8) {
            framed = true;
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            const int count = bytes[body + 5];
            for (int i = 0; i < count && body + 6 + 3 * i < end; ++i) {
                ids.push_back(bytes[body + 6 + 3 * i]);
                std::array<int, DCTSIZE2> unsent {};
                unsent.fill(-1);
                bits.push_back(unsent);
                carried.push_back(false);
            }
        } else if (marker == 0xDA && framed && length >= 3) {
            ++scans;
            const int count = bytes[body];
            const qsizetype spectral = body + 1 + 2 * qsizetype(count);
            if (spectral + 3 <= end) {
                const int first = std::min<int>(bytes[spectral], DCTSIZE2 - 1);
                const int last = std::min<int>(bytes[spectral + 1], DCTSIZE2 - 1);
                const int low = bytes[spectral + 2] & 0x0F;
                for (int i = 0; i < count; ++i) {
                    const auto found = std::find(ids.begin(), ids.end(), int(bytes[body + 1 + 2 * i]));
                    if (found == ids.end())
                        continue;
                    const std::size_t c = std::size_t(found - ids.begin());
                    carried[c] = true;
                    for (int k = first; k <= last; ++k)
                        bits[c][std::size_t(k)] = low;
                }
            }
            // The scan's coded data runs to the next marker that is no stuffed byte or restart.
            qsizetype next = end;
            while (next + 1 < size) {
                const void *found = std::memchr(bytes + next, 0xFF, std::size_t(size - next - 1));
                if (!found) {
                    next = size;
                    break;
                }
                next = static_cast<const uchar *>(found) - bytes;
                const int following = bytes[next + 1];
                if (following != 0x00 && !(following >= 0xD0 && following <= 0xD7) && following != 0xFF)
                    break;
                ++next;
            }
            at = next;
            continue;
        }
        at = end;
    }
    if (!framed || scans == 0)
        return Damage::None;
    // The rule all_scans_in applies once libjpeg has read every scan, known here before it has.
    for (std::size_t c = 0; c < ids.size(); ++c) {
        if (!carried[c])
            return Damage::MissingScans;
        if (!progressive)
            continue;
        if (bits[c][0] != 0 || bits[c][1] != 0)
            return Damage::MissingScans;
        for (int k = 2; k < DCTSIZE2; ++k) {
            if (bits[c][std::size_t(k)] > 0)
                return Damage::MissingScans;
        }
    }
    return Damage::None;
}

QString reason_of(const Decode &decode)
{
    if (decode.stopped)
        return QStringLiteral("décodage interrompu");
    switch (decode.damage) {
    case Damage::None:
        break;
    case Damage::Truncated:
        return QStringLiteral("le fichier JPEG est incomplet\u00a0: il s'arrête avant la fin de l'image");
    case Damage::ScanCut:
        return QStringLiteral("le fichier JPEG est endommagé\u00a0: une passe de l'image s'interrompt avant sa fin");
    case Damage::BogusProgression:
        return QStringLiteral("le fichier JPEG est endommagé\u00a0: ses passes progressives se contredisent");
    case Damage::MissingScans:
        return QStringLiteral(
            "le fichier JPEG est incomplet\u00a0: l'image se termine avant que toutes ses passes soient lues");
    case Damage::TooManyScans:
        return QStringLiteral(
            "le fichier JPEG compte plus de %1 passes, bien plus qu'aucune photo\u00a0: il est refusé")
            .arg(MAX_SCANS);
    case Damage::TooLarge:
        return size_refusal(decode.declared).value_or(QString());
    case Damage::HeaderTooLong:
        return QStringLiteral("l'en-tête du fichier JPEG dépasse %1 Mo, bien plus qu'aucun appareil photo n'en "
                              "écrit\u00a0: il est refusé")
            .arg(MAX_HEADER_BYTES / (1024 * 1024));
    }
    if (out_of_memory(decode))
        return QStringLiteral("l'image demande plus de mémoire que le décodeur n'en accorde (%1 Mo)")
            .arg(MAX_DECODER_MEMORY / (1024 * 1024));
    return QStringLiteral("données JPEG illisibles (%1)").arg(QString::fromLocal8Bit(decode.errors.message));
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

bool looks_like_jpeg(const QByteArray &data)
{
    return data.size() >= 3 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xD8 && uchar(data[2]) == 0xFF;
}

std::optional<QString> structure_refusal(const QByteArray &data)
{
    Decode decode;
    decode.damage = damage_from_markers(data);
    if (decode.damage == Damage::None)
        return std::nullopt;
    return reason_of(decode);
}

std::optional<QString> header_length_refusal(const QByteArray &start)
{
    Decode decode;
    if (!looks_like_jpeg(start) || damage_from_markers(start) != Damage::HeaderTooLong)
        return std::nullopt;
    decode.damage = Damage::HeaderTooLong;
    return reason_of(decode);
}

std::optional<QString> size_refusal(QSize declared)
{
    const qint64 pixels = qint64(declared.width()) * declared.height();
    if (declared.width() > 0 && declared.height() > 0 && pixels <= MAX_SOURCE_IMAGE_PIXELS)
        return std::nullopt;
    return QStringLiteral("l'image annonce %1\u00a0×\u00a0%2 pixels, au-delà de la limite de %3 millions de pixels")
        .arg(declared.width())
        .arg(declared.height())
        .arg(MAX_SOURCE_IMAGE_PIXELS / 1000000);
}

std::optional<Header> read_header(const QByteArray &data, QString *error)
{
    if (!looks_like_jpeg(data)) {
        if (error)
            *error = QStringLiteral("ce n'est pas un fichier JPEG");
        return std::nullopt;
    }
    Decode decode;
    attach(decode, data);
    decode.damage = damage_from_markers(data);
    std::optional<Header> header;
    if (decode.damage != Damage::None) {
        if (error)
            *error = reason_of(decode);
        return std::nullopt;
    }
    if (read_header_into(decode)) {
        header = Header {};
        header->stored = decode.declared;
        header->orientation = decode.orientation;
        header->progressive = decode.info.progressive_mode;
        header->multi_scan = jpeg_has_multiple_scans(&decode.info);
        header->decodable = is_decodable(decode.info);
        header->components = decode.info.num_components;
    } else if (error) {
        *error = reason_of(decode);
    }
    if (decode.created)
        jpeg_destroy_decompress(&decode.info);
    return header;
}

std::optional<Header> read_header(const QString &path)
{
    const std::optional<QByteArray> data = image_reading::read_bytes(path);
    if (!data)
        return std::nullopt;
    return read_header(*data);
}

QImage decode(const QByteArray &data, const Request &request, QString *error)
{
    if (!looks_like_jpeg(data)) {
        if (error)
            *error = QStringLiteral("données JPEG illisibles (le fichier ne commence pas comme un JPEG)");
        return {};
    }
    Decode decode;
    decode.request = &request;
    attach(decode, data);
    decode.damage = damage_from_markers(data);
    if (decode.damage != Damage::None) {
        if (error)
            *error = reason_of(decode);
        return {};
    }
    const bool done = run(decode);
    if (decode.created)
        jpeg_destroy_decompress(&decode.info);
    if (!done) {
        if (error)
            *error = reason_of(decode);
        return {};
    }
    if (request.progress)
        request.progress(1.0);
    return std::move(decode.picture);
}

QImage decode(const QString &path, const Request &request, QString *error)
{
    const std::optional<QByteArray> data = image_reading::read_bytes(path, error);
    if (!data)
        return {};
    return decode(*data, request, error);
}

} // namespace jpeg_decoder
