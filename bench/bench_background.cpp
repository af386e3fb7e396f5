// Cost of showing a photo as the annotation background: loading through the renderer (decode,
// fit, RGBA) against a plain decode of the same file, the Lanczos fit alone, the adjustment pass
// against one copy of the image, the peak memory of a 60-megapixel load, and the hostile JPEG
// files of the decoder's tests at 4000 x 4000 (a 187 KB file repeating its last scan 3000
// times, sizes claimed far beyond the data, scans cut short): the slowest refusal against one
// decode of the 24 MP photo, and the largest memory a refusal takes against the photo's RGBA.
//
// Inputs are generated here: 6000 x 4000 (24 MP) and 9000 x 6667 (60 MP) pictures with smooth
// gradients and fine texture, written as JPEG (quality 90) and PNG.

#include "bench_photo.h"

#include "../tests/support/hostile_jpegs.h"
#include "project/background_renderer.h"
#include "project/photo_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median_ms(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(milliseconds(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Kilobytes from a line of /proc/self/status ("VmHWM:   123 kB"); 0 when unavailable.
long status_kb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Sets the peak resident size back to the current one (Linux), so a peak measures one step.
bool reset_peak_rss()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

void print(const std::string &name, double value, const char *unit)
{
    std::printf("%s: %.1f %s\n", name.c_str(), value, unit);
}

void print_ratio(const std::string &name, double measured, double goal)
{
    std::printf("ratio %s: %.2f (goal <= %.1f)\n", name.c_str(), measured, goal);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QImageReader::setAllocationLimit(1024);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const BackgroundRenderer renderer(nullptr, nullptr);

    struct Source
    {
        const char *name;
        int width;
        int height;
    };
    const Source sources[] = { { "24mp", 6000, 4000 }, { "60mp", 9000, 6667 } };
    const char *formats[] = { "jpeg", "png" };

    std::printf("inputs: 6000x4000 (24 MP) and 9000x6667 (60 MP), JPEG quality 90 and PNG\n");
    QImage photo_24;
    for (const Source &source : sources) {
        QImage photo = make_bench_photo(source.width, source.height);
        for (const char *format : formats) {
            const QString path = QDir(folder.path()).filePath(QStringLiteral("%1.%2").arg(source.name, format));
            QImageWriter writer(path, format);
            writer.setQuality(std::string(format) == "png" ? 80 : 90); // PNG: light compression
            if (!writer.write(photo)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
        if (source.width == 6000)
            photo_24 = photo.convertToFormat(QImage::Format_RGBA8888);
    }

    for (const Source &source : sources) {
        const bool small = source.width == 6000;
        const int runs = small ? 3 : 1;
        for (const char *format : formats) {
            const QString path = QDir(folder.path()).filePath(QStringLiteral("%1.%2").arg(source.name, format));
            const std::string tag = std::string(source.name) + "_" + format;
            const double plain = median_ms(runs, [&] {
                QImageReader reader(path);
                const QImage image = reader.read();
                if (image.isNull())
                    std::fprintf(stderr, "decode failed: %s\n", qPrintable(reader.errorString()));
            });
            // Above 50 MP the renderer hands the file to the loader thread, which runs the same
            // decode-and-fit; time that.
            const double load = median_ms(runs, [&] {
                const QImage image = small ? renderer.load_background_image(path)
                                           : background_image::to_rgba(background_image::decode_and_fit(
                                               path, BackgroundRenderer::DEFAULT_MAXIMUM_SIZE));
                if (image.isNull())
                    std::fprintf(stderr, "load failed\n");
            });
            print("plain_decode_" + tag, plain, "ms");
            print("load_" + tag, load, "ms");
            print_ratio("load_vs_plain_decode_" + tag, load / plain, 1.3);
        }
    }

    // The fit alone: Lanczos from 24 MP to 5000 x 3333.
    const double fit = median_ms(3, [&] { background_image::lanczos_resize(photo_24, QSize(5000, 3333)); });
    print("fit_24mp_to_5000x3333", fit, "ms");

    // The adjustment pass against one copy of the same image.
    const double copy = median_ms(5, [&] {
        QImage copied = photo_24.copy();
        (void)copied;
    });
    ImageAdjustmentSettings sliders;
    sliders.brightness = 1.2;
    sliders.contrast = 1.3;
    const double adjust = median_ms(5, [&] { background_image::apply_adjustments(photo_24, sliders); });
    ImageAdjustmentSettings everything = sliders;
    everything.grayscale = true;
    const double adjust_grey = median_ms(5, [&] { background_image::apply_adjustments(photo_24, everything); });
    print("copy_24mp", copy, "ms");
    print("adjust_brightness_contrast_24mp", adjust, "ms");
    print("adjust_grey_brightness_contrast_24mp", adjust_grey, "ms");
    print_ratio("adjust_vs_copy_24mp", std::max(adjust, adjust_grey) / copy, 2.0);
    photo_24 = QImage();

    // The hostile files, each read and refused as a chosen photo is (its header, then the decode
    // for the fit), against one full decode of the 24 MP photo.
    {
        const QString photo_path = QDir(folder.path()).filePath(QStringLiteral("24mp.jpeg"));
        const double decode_24 = median_ms(3, [&] {
            if (background_image::decode_for_fit(photo_path, std::nullopt).isNull())
                std::fprintf(stderr, "decode failed\n");
        });
        double slowest = 0;
        double largest_mb = 0;
        std::string slowest_name;
        std::string largest_name;
        const double rgba_24_mb = 6000.0 * 4000 * 4 / (1024 * 1024);
        for (const hostile_jpegs::Case &hostile : hostile_jpegs::table(4000)) {
            const auto refuse = [&] {
                QString error;
                const std::optional<PhotoFile> file
                    = photo_file_from_bytes(hostile.data, QStringLiteral("x.jpg"), &error);
                if (!file)
                    return;
                try {
                    background_image::decode_for_fit(*file, BackgroundRenderer::DEFAULT_MAXIMUM_SIZE);
                    std::fprintf(stderr, "not refused: %s\n", qPrintable(hostile.name));
                } catch (const std::exception &) { }
            };
            const double ms = median_ms(3, refuse);
            double peak_mb = -1;
            if (reset_peak_rss()) {
                const long before = status_kb("VmRSS:");
                refuse();
                peak_mb = (status_kb("VmHWM:") - before) / 1024.0;
            }
            const std::string name = hostile.name.toStdString();
            std::printf("hostile_refusal %s (%lld bytes): %.1f ms, %.1f MB\n", name.c_str(),
                static_cast<long long>(hostile.data.size()), ms, peak_mb);
            if (ms > slowest) {
                slowest = ms;
                slowest_name = name;
            }
            if (peak_mb > largest_mb) {
                largest_mb = peak_mb;
                largest_name = name;
            }
        }
        print("decode_24mp_jpeg", decode_24, "ms");
        print("hostile_jpeg_slowest_refusal (" + slowest_name + ")", slowest, "ms");
        print("hostile_jpeg_largest_refusal_memory (" + largest_name + ")", largest_mb, "MB");
        print_ratio("hostile_jpeg_refusal_vs_decode_24mp", slowest / decode_24, 1.0);
        print_ratio("hostile_jpeg_peak_memory_vs_rgba_24mp", largest_mb / rgba_24_mb, 1.0);
    }

    // Peak memory of the 60 MP load, over what the process held before it.
    const double rgba_mb = 9000.0 * 6667 * 4 / (1024 * 1024);
    for (const char *format : formats) {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("60mp.%1").arg(format));
        if (!reset_peak_rss()) {
            std::printf("peak_memory_60mp_%s: unavailable\n", format);
            continue;
        }
        const long before = status_kb("VmRSS:");
        {
            const QImage image = background_image::to_rgba(
                background_image::decode_and_fit(path, BackgroundRenderer::DEFAULT_MAXIMUM_SIZE));
            (void)image;
        }
        const double peak_mb = (status_kb("VmHWM:") - before) / 1024.0;
        print(std::string("peak_memory_60mp_") + format, peak_mb, "MB");
        print_ratio(std::string("peak_memory_vs_rgba_60mp_") + format, peak_mb / rgba_mb, 3.0);
    }
    return 0;
}
