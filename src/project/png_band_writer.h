#pragma once

#include <QString>

#include <functional>
#include <optional>

class QImage;
class QIODevice;

// Writes a picture as PNG on every core. Its rows are cut into bands whose height depends on
// the picture's width alone; each band is filtered (the adaptive choice of libpng, row by row)
// and deflated on its own thread, ending on a full flush, and the bands are joined in order
// into the one zlib stream of the file, their Adler-32 checksums combined. Nothing depends on
// the number of threads: the same picture gives the same bytes whatever the machine.
namespace png_band_writer {

// The zlib level of the export: what libpng writes at level 4 stays within a few per cent of
// ImageMagick's default size in a third of its time.
inline constexpr int DEFAULT_COMPRESSION_LEVEL = 4;
// Filtered bytes per band: large enough that the flushes cost a few bytes in a million,
// small enough that eight threads share a 30 MP picture evenly.
inline constexpr qsizetype BAND_TARGET_BYTES = qsizetype(1) << 20;

struct Options
{
    int compression_level = DEFAULT_COMPRESSION_LEVEL;
    // Threads that filter and deflate; 0 takes one per core. Changes the speed, never the bytes.
    int thread_count = 0;
    // Called on the writing thread after each band is in the device: bands written, bands in all.
    std::function<void(int written, int total)> band_written;
};

struct Failure
{
    // Why the file could not be written, in French, without the file's name.
    QString reason;
    // The errno of the failed write (ENOSPC for a full disk); 0 when the system said nothing.
    int system_error = 0;
};

// Rows per band for a picture of this width, with 3 (RGB) or 4 (RGBA) bytes a pixel.
int band_height(int width, int channels);
// Bytes a pixel in the file: 4 when the picture has an alpha channel, else 3.
int channels_of(const QImage &picture);

// Writes picture (any format; 8 bits a channel, RGB or RGBA as the picture has alpha) to
// device, which is open for writing. Returns none on success. On failure the device holds a
// partial file, which the caller discards. Safe to call from any thread; the picture is only
// read.
std::optional<Failure> write(const QImage &picture, QIODevice &device, const Options &options = {});

} // namespace png_band_writer
