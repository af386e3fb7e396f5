#include "project/png_band_writer.h"

#include "project/png_row_filter.h"

#include <QIODevice>
#include <QImage>
#include <QThread>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace png_band_writer {

namespace {

constexpr std::array<uchar, 8> PNG_SIGNATURE { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
constexpr int COLOUR_TYPE_RGB = 2;
constexpr int COLOUR_TYPE_RGBA = 6;
// Bands a thread may run ahead of the one being written: enough to keep every core busy while
// a slow band is finished, few enough that memory stays a few megabytes a thread.
constexpr int BANDS_AHEAD_PER_THREAD = 2;

void put_u32(uchar *target, quint32 value)
{
    target[0] = uchar(value >> 24);
    target[1] = uchar(value >> 16);
    target[2] = uchar(value >> 8);
    target[3] = uchar(value);
}

// How a scan line of the picture becomes the bytes of a PNG row.
enum class RowSource {
    Packed, // RGB888 or RGBA8888: the scan line is the row
    RgbxBytes, // RGBX8888: the fourth byte dropped
    Rgb32, // RGB32: 0xffRRGGBB words
    Argb32, // ARGB32: 0xAARRGGBB words, straight alpha
    Converted, // any other format: the band converted by Qt first
};

RowSource source_of(QImage::Format format, int channels)
{
    switch (format) {
    case QImage::Format_RGB888:
        return RowSource::Packed;
    case QImage::Format_RGBA8888:
        return channels == 4 ? RowSource::Packed : RowSource::RgbxBytes;
    case QImage::Format_RGBX8888:
        return RowSource::RgbxBytes;
    case QImage::Format_RGB32:
        return RowSource::Rgb32;
    case QImage::Format_ARGB32:
        return channels == 4 ? RowSource::Argb32 : RowSource::Rgb32;
    default:
        return RowSource::Converted;
    }
}

struct Picture
{
    const QImage &image;
    int channels;
    RowSource source;
    qsizetype row_bytes; // without the filter byte
    int band_rows;
    int band_count;
};

// One compressed band: the bytes of its IDAT chunk (the zlib header in front of the first
// band's), the running CRC of the chunk's type and those bytes, and the Adler-32 and length
// of the filtered rows it holds.
struct EncodedBand
{
    std::vector<uchar> bytes;
    uLong crc = 0;
    uLong adler = 0;
    uLong filtered_length = 0;
};

// Filters and deflates bands, one at a time; each thread has its own.
class BandEncoder
{
public:
    BandEncoder(const Picture &picture, int level)
        : picture_(picture)
        , level_(level)
    {
        // Raw deflate: the one zlib header and checksum of the file are written around the bands.
        if (deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_FILTERED) != Z_OK)
            throw std::bad_alloc();
        const size_t row = size_t(picture.row_bytes);
        zero_row_.assign(row, 0);
        if (picture.source != RowSource::Packed) {
            packed_.resize(row);
            packed_previous_.resize(row);
        }
    }
    ~BandEncoder() { deflateEnd(&stream_); }
    BandEncoder(const BandEncoder &) = delete;
    BandEncoder &operator=(const BandEncoder &) = delete;

    // The band filtered and deflated; its bytes go into `buffer`, whose memory it reuses.
    EncodedBand encode(int band, std::vector<uchar> buffer = {})
    {
        const int first = band * picture_.band_rows;
        const int end = std::min(picture_.image.height(), first + picture_.band_rows);
        const qsizetype row_bytes = picture_.row_bytes;
        filtered_.resize(size_t((end - first) * (row_bytes + 1)));

        if (picture_.source == RowSource::Converted) {
            // The row above the band is filtered against too, so it is converted with the band.
            const int from = std::max(0, first - 1);
            converted_ = picture_.image.copy(0, from, picture_.image.width(), end - from)
                             .convertToFormat(picture_.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
            if (converted_.isNull())
                throw std::bad_alloc();
            converted_first_ = from;
        }
        const uchar *previous = first > 0 ? row_pixels(first - 1, packed_previous_) : zero_row_.data();
        uchar *out = filtered_.data();
        for (int y = first; y < end; ++y) {
            const uchar *row = row_pixels(y, packed_);
            png_row_filter::filter_row(row, previous, picture_.row_bytes, picture_.channels, out);
            out += row_bytes + 1;
            if (picture_.source == RowSource::Packed || picture_.source == RowSource::Converted) {
                previous = row;
            } else {
                packed_.swap(packed_previous_);
                previous = packed_previous_.data();
            }
        }
        converted_ = QImage();
        return deflate_band(band, std::move(buffer));
    }

private:
    // The PNG bytes of row y: the scan line itself, or packed into buffer.
    const uchar *row_pixels(int y, std::vector<uchar> &buffer)
    {
        const int width = picture_.image.width();
        switch (picture_.source) {
        case RowSource::Packed:
            return picture_.image.constScanLine(y);
        case RowSource::Converted:
            return converted_.constScanLine(y - converted_first_);
        case RowSource::RgbxBytes: {
            const uchar *in = picture_.image.constScanLine(y);
            uchar *out = buffer.data();
            for (int x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
            return buffer.data();
        }
        case RowSource::Rgb32:
        case RowSource::Argb32: {
            const auto *in = reinterpret_cast<const QRgb *>(picture_.image.constScanLine(y));
            uchar *out = buffer.data();
            if (picture_.source == RowSource::Argb32) {
                for (int x = 0; x < width; ++x, out += 4) {
                    out[0] = uchar(qRed(in[x]));
                    out[1] = uchar(qGreen(in[x]));
                    out[2] = uchar(qBlue(in[x]));
                    out[3] = uchar(qAlpha(in[x]));
                }
            } else {
                for (int x = 0; x < width; ++x, out += 3) {
                    out[0] = uchar(qRed(in[x]));
                    out[1] = uchar(qGreen(in[x]));
                    out[2] = uchar(qBlue(in[x]));
                }
            }
            return buffer.data();
        }
        }
        return nullptr;
    }

    EncodedBand deflate_band(int band, std::vector<uchar> buffer)
    {
        EncodedBand result;
        result.bytes = std::move(buffer);
        result.filtered_length = uLong(filtered_.size());
        result.adler = adler32(1, filtered_.data(), uInt(filtered_.size()));

        const bool first = band == 0;
        const bool last = band == picture_.band_count - 1;
        if (deflateReset(&stream_) != Z_OK)
            throw std::bad_alloc();
        const size_t header = first ? 2 : 0;
        // The bound holds for one deflate call; a flush marker and slack on top.
        result.bytes.resize(header + deflateBound(&stream_, uLong(filtered_.size())) + 64);
        if (first) {
            // The zlib header: deflate with a 32 KB window, and the level class zlib would write.
            const unsigned level_class = level_ < 2 ? 0 : (level_ < 6 ? 1 : (level_ == 6 ? 2 : 3));
            unsigned value = (0x78u << 8) | (level_class << 6);
            value += 31 - value % 31;
            result.bytes[0] = uchar(value >> 8);
            result.bytes[1] = uchar(value);
        }
        stream_.next_in = filtered_.data();
        stream_.avail_in = uInt(filtered_.size());
        size_t produced = header;
        const int flush = last ? Z_FINISH : Z_FULL_FLUSH;
        for (;;) {
            if (produced == result.bytes.size())
                result.bytes.resize(result.bytes.size() + result.bytes.size() / 2 + 4096);
            stream_.next_out = result.bytes.data() + produced;
            stream_.avail_out = uInt(result.bytes.size() - produced);
            const int status = deflate(&stream_, flush);
            produced = result.bytes.size() - stream_.avail_out;
            if (status == Z_STREAM_END)
                break;
            if (status != Z_OK && status != Z_BUF_ERROR)
                throw std::bad_alloc();
            if (!last && stream_.avail_in == 0 && stream_.avail_out > 0)
                break;
        }
        result.bytes.resize(produced);
        result.crc = crc32(
            crc32(0, reinterpret_cast<const Bytef *>("IDAT"), 4), result.bytes.data(), uInt(result.bytes.size()));
        return result;
    }

    const Picture &picture_;
    int level_;
    z_stream stream_ {};
    std::vector<uchar> filtered_;
    std::vector<uchar> zero_row_;
    std::vector<uchar> packed_;
    std::vector<uchar> packed_previous_;
    QImage converted_;
    int converted_first_ = 0;
};

// Writes to the device, telling the system's reason when it fails.
class ChunkWriter
{
public:
    explicit ChunkWriter(QIODevice &device)
        : device_(device)
    { }

    bool write(const void *data, qsizetype size)
    {
        if (failure_)
            return false;
        errno = 0;
        const qint64 written = device_.write(static_cast<const char *>(data), size);
        if (written == size)
            return true;
        const int system_error = errno;
        failure_ = Failure { device_.errorString(), system_error };
        return false;
    }
    bool chunk(const char *type, const uchar *data, quint32 size)
    {
        std::array<uchar, 8> head {};
        put_u32(head.data(), size);
        std::memcpy(head.data() + 4, type, 4);
        uLong crc = crc32(0, head.data() + 4, 4);
        if (size > 0)
            crc = crc32(crc, data, size);
        std::array<uchar, 4> tail {};
        put_u32(tail.data(), quint32(crc));
        return write(head.data(), 8) && (size == 0 || write(data, size)) && write(tail.data(), 4);
    }
    // The IDAT of a band: its bytes, then, for the last, the stream's checksum.
    bool band(const EncodedBand &band, const uchar *trailer, quint32 trailer_size)
    {
        std::array<uchar, 8> head {};
        put_u32(head.data(), quint32(band.bytes.size() + trailer_size));
        std::memcpy(head.data() + 4, "IDAT", 4);
        uLong crc = band.crc;
        if (trailer_size > 0)
            crc = crc32(crc, trailer, trailer_size);
        std::array<uchar, 4> tail {};
        put_u32(tail.data(), quint32(crc));
        return write(head.data(), 8) && write(band.bytes.data(), qsizetype(band.bytes.size()))
            && (trailer_size == 0 || write(trailer, trailer_size)) && write(tail.data(), 4);
    }
    const std::optional<Failure> &failure() const { return failure_; }

private:
    QIODevice &device_;
    std::optional<Failure> failure_;
};

bool write_header(ChunkWriter &out, const QImage &image, int channels)
{
    std::array<uchar, 13> header {};
    put_u32(header.data(), quint32(image.width()));
    put_u32(header.data() + 4, quint32(image.height()));
    header[8] = 8; // bits a channel
    header[9] = uchar(channels == 4 ? COLOUR_TYPE_RGBA : COLOUR_TYPE_RGB);
    // compression 0, filter method 0, no interlace
    if (!out.write(PNG_SIGNATURE.data(), qsizetype(PNG_SIGNATURE.size())) || !out.chunk("IHDR", header.data(), 13))
        return false;
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        // The resolution, as Qt's own writer keeps it.
        std::array<uchar, 9> physical {};
        put_u32(physical.data(), quint32(image.dotsPerMeterX()));
        put_u32(physical.data() + 4, quint32(image.dotsPerMeterY()));
        physical[8] = 1; // metres
        if (!out.chunk("pHYs", physical.data(), 9))
            return false;
    }
    return true;
}

// Hands the bands to the threads in order and takes them back in order, never letting the
// threads run more than a few bands ahead of the device.
class BandQueue
{
public:
    BandQueue(int band_count, int window)
        : done_(size_t(band_count))
        , window_(window)
    { }

    // The next band to encode, or -1 when there is none left or the write stopped; with a
    // buffer of a band already written, whose memory the new band reuses.
    int take(std::vector<uchar> &buffer)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || next_ >= int(done_.size()) || next_ < written_ + window_; });
        if (stopped_ || next_ >= int(done_.size()))
            return -1;
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
        return next_++;
    }
    void finish(int band, EncodedBand encoded)
    {
        const std::lock_guard lock(mutex_);
        done_[size_t(band)] = std::move(encoded);
        changed_.notify_all();
    }
    void fail(const Failure &failure)
    {
        const std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = failure;
        stopped_ = true;
        changed_.notify_all();
    }
    // Waits for the band; none when the write stopped.
    std::optional<EncodedBand> wait_for(int band)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || done_[size_t(band)].has_value(); });
        if (stopped_)
            return std::nullopt;
        std::optional<EncodedBand> result = std::move(done_[size_t(band)]);
        done_[size_t(band)].reset();
        return result;
    }
    // count bands are in the device; the last one's buffer may serve again.
    void written(int count, std::vector<uchar> buffer)
    {
        const std::lock_guard lock(mutex_);
        written_ = count;
        spare_.push_back(std::move(buffer));
        changed_.notify_all();
    }
    void stop()
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    std::optional<Failure> failure() const
    {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<EncodedBand>> done_;
    std::vector<std::vector<uchar>> spare_;
    int window_;
    int next_ = 0;
    int written_ = 0;
    bool stopped_ = false;
    std::optional<Failure> failure_;
};

Failure out_of_memory()
{
    return { QStringLiteral("mémoire insuffisante pour compresser l'image"), ENOMEM };
}

} // namespace

int channels_of(const QImage &picture)
{
    return picture.hasAlphaChannel() ? 4 : 3;
}

int band_height(int width, int channels)
{
    const qsizetype row = qsizetype(width) * channels + 1;
    return int(std::clamp<qsizetype>(BAND_TARGET_BYTES / row, 1, qsizetype(1) << 30));
}

std::optional<Failure> write(const QImage &image, QIODevice &device, const Options &options)
{
    if (image.isNull())
        return Failure { QStringLiteral("aucune image à écrire") };
    const int channels = channels_of(image);
    const int band_rows = band_height(image.width(), channels);
    const Picture picture { image, channels, source_of(image.format(), channels), qsizetype(image.width()) * channels,
        band_rows, (image.height() + band_rows - 1) / band_rows };
    const int level = std::clamp(options.compression_level, 0, 9);
    const int cores = options.thread_count > 0 ? options.thread_count : QThread::idealThreadCount();
    const int threads = std::clamp(cores, 1, picture.band_count);

    ChunkWriter out(device);
    if (!write_header(out, image, channels))
        return out.failure();

    uLong adler = 1;
    std::array<uchar, 4> trailer {};
    // Writes one band; false when the device refused it.
    const auto write_band = [&](int band, const EncodedBand &encoded) {
        adler = band == 0 ? encoded.adler : adler32_combine(adler, encoded.adler, z_off_t(encoded.filtered_length));
        const bool last = band == picture.band_count - 1;
        if (last)
            put_u32(trailer.data(), quint32(adler));
        if (!out.band(encoded, trailer.data(), last ? 4 : 0))
            return false;
        if (options.band_written)
            options.band_written(band + 1, picture.band_count);
        return true;
    };

    // One band after the other on this thread: for one core, or when no thread can be started.
    const auto write_here = [&]() -> std::optional<Failure> {
        try {
            BandEncoder encoder(picture, level);
            std::vector<uchar> buffer;
            for (int band = 0; band < picture.band_count; ++band) {
                EncodedBand encoded = encoder.encode(band, std::move(buffer));
                if (!write_band(band, encoded))
                    return out.failure();
                buffer = std::move(encoded.bytes);
            }
        } catch (const std::bad_alloc &) {
            return out_of_memory();
        }
        return std::nullopt;
    };

    BandQueue queue(picture.band_count, threads * BANDS_AHEAD_PER_THREAD);
    std::vector<std::thread> workers;
    workers.reserve(size_t(threads));
    try {
        for (int i = 0; i < threads && threads > 1; ++i) {
            workers.emplace_back([&picture, &queue, level] {
                try {
                    BandEncoder encoder(picture, level);
                    std::vector<uchar> buffer;
                    for (int band = queue.take(buffer); band >= 0; band = queue.take(buffer))
                        queue.finish(band, encoder.encode(band, std::move(buffer)));
                } catch (const std::bad_alloc &) {
                    queue.fail(out_of_memory());
                } catch (const std::exception &e) {
                    queue.fail(Failure { QString::fromUtf8(e.what()) });
                }
            });
        }
    } catch (const std::system_error &) {
        // The threads already started share the bands.
    }
    if (workers.empty()) {
        if (std::optional<Failure> failure = write_here())
            return failure;
    } else {
        bool written = true;
        for (int band = 0; band < picture.band_count && written; ++band) {
            std::optional<EncodedBand> encoded = queue.wait_for(band);
            written = encoded && write_band(band, *encoded);
            queue.written(band + 1, encoded ? std::move(encoded->bytes) : std::vector<uchar>());
        }
        queue.stop();
        for (std::thread &worker : workers)
            worker.join();
        if (!written)
            return out.failure() ? out.failure() : queue.failure();
    }

    if (!out.chunk("IEND", nullptr, 0))
        return out.failure();
    return std::nullopt;
}

} // namespace png_band_writer
