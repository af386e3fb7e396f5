// Cost of showing a photo as the annotation background: loading through the renderer (decode,
// fit, RGBA) against a plain decode of the same file, the Lanczos fit alone, the adjustment pass
// against one copy of the image, the peak memory of a 60-megapixel load; damaged and hostile
// JPEG files of 14000 x 14000 (196 MP, at the size limit: cut at 600 KB and 2 MB, scans cut
// short, an image ending after two scans, a tiny file claiming that size, its last scan repeated)
// read and refused as a chosen photo is, on the loader's thread with its preview planned: the
// slowest refusal against one decode of the valid 196 MP photo, and the largest memory a refusal
// takes against that photo's RGBA; a valid 196 MP file of 255 scans (its time, memory and how
// its bar moves); a photo behind 7000 APP1 segments (458 MB) chosen for a new project in the real
// window: the longest stretch the interface thread does not answer, against a frame of a 60 Hz
// display; and a 60 MP project opened after another: the peak memory of the second open against
// one photo's RGBA.
//
// Inputs are generated here: 6000 x 4000 (24 MP), 9000 x 6667 (60 MP) and 14000 x 14000 pictures
// with smooth gradients and fine texture, written as JPEG (quality 90, 85 for 196 MP) and PNG.

#include "bench_photo.h"
#include "interface_block.h"
#include "window_bench.h"

#include "../tests/support/archive_fixture.h"
#include "../tests/support/hostile_jpegs.h"
#include "annotator/view_manager.h"
#include "project/background_renderer.h"
#include "project/image_cache_manager.h"
#include "project/jpeg_decoder.h"
#include "project/lazy_image_load_worker.h"
#include "project/photo_file.h"
#include "project/upright_jpeg.h"


#include <turbojpeg.h>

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

bool write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One load on the loader's thread as a chosen photo's (fitted within 10000 x 10000, a preview
// planned for a 1600 x 1000 canvas): its time, its peak memory over what the process held before,
// whether it was refused, and the progress it reported.
struct WorkerLoad
{
    double ms = 0;
    double peak_mb = -1;
    bool refused = false;
    QString reason;
    QList<int> progress;
};

WorkerLoad load_on_worker(const QString &path)
{
    WorkerLoad load;
    const bool peak = reset_peak_rss();
    const long before = status_kb("VmRSS:");
    const auto start = Clock::now();
    {
        LazyImageLoadWorker worker(PhotoRequest { path, BackgroundRenderer::DEFAULT_MAXIMUM_SIZE,
            ImageOrientation::AsStored, QSize(1600, 1000), std::nullopt, std::nullopt });
        QObject::connect(
            &worker, &LazyImageLoadWorker::progress_updated, &worker, [&load](int percent) { load.progress << percent; },
            Qt::DirectConnection);
        QObject::connect(
            &worker, &LazyImageLoadWorker::error_occurred, &worker,
            [&load](const QString &reason) {
                load.refused = true;
                load.reason = reason;
            },
            Qt::DirectConnection);
        worker.start();
        worker.wait();
    }
    load.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (peak)
        load.peak_mb = (status_kb("VmHWM:") - before) / 1024.0;
    return load;
}

void hostile_files_at_the_size_limit(const QTemporaryDir &folder);
void long_header_in_the_window(WindowBench &bench);
void second_project_memory(WindowBench &bench);

} // namespace

int main(int argc, char **argv)
{
    WindowBench bench(argc, argv);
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

    hostile_files_at_the_size_limit(folder);
    long_header_in_the_window(bench);
    second_project_memory(bench);
    return 0;
}

namespace {

void hostile_files_at_the_size_limit(const QTemporaryDir &folder)
{
    constexpr int SIDE = 14000;
    const QSize size(SIDE, SIDE);
    QByteArray baseline;
    QByteArray flat;
    {
        const QImage photo = make_bench_photo(SIDE, SIDE);
        baseline = upright_jpeg::encode(photo, 85, TJSAMP_420);
    }
    {
        QImage grey(size, QImage::Format_RGB32);
        grey.fill(qRgb(128, 128, 128));
        flat = upright_jpeg::encode(grey, 85, TJSAMP_420);
    }
    const QByteArray progressive = upright_jpeg::transformed(baseline, TJXOP_NONE, true, size).value_or(QByteArray());
    const QByteArray flat_progressive = upright_jpeg::transformed(flat, TJXOP_NONE, true, size).value_or(QByteArray());
    if (baseline.isEmpty() || progressive.isEmpty() || flat_progressive.isEmpty()) {
        std::printf("error: cannot make the 196 MP files\n");
        return;
    }
    std::printf("hostile_input: %d x %d px, baseline %.1f MB, progressive %.1f MB\n", SIDE, SIDE,
        baseline.size() / 1048576.0, progressive.size() / 1048576.0);

    // One decode of each valid form the damaged files are made from, as the loader would with no
    // fit needed: a damaged file is weighed against the decode of the photo it was.
    const auto decode_ms = [](const QByteArray &jpeg, int runs) {
        return median_ms(runs, [&] {
            QString error;
            if (jpeg_decoder::decode(jpeg, jpeg_decoder::Request {}, &error).isNull())
                std::printf("error: a valid 196 MP photo did not decode: %s\n", qPrintable(error));
        });
    };
    const double baseline_ms = decode_ms(baseline, 2);
    const double progressive_ms = decode_ms(progressive, 2);
    const double flat_ms = decode_ms(flat_progressive, 1);
    print("decode_196mp_jpeg_baseline", baseline_ms, "ms");
    print("decode_196mp_jpeg_progressive", progressive_ms, "ms");
    print("decode_196mp_jpeg_flat_progressive", flat_ms, "ms");
    const double rgba_mb = double(SIDE) * SIDE * 4 / (1024 * 1024);

    struct Hostile
    {
        const char *name;
        QByteArray data;
        double valid_ms; // the decode of the photo it was made from
    };
    const std::vector<Hostile> cases = {
        { "baseline cut at 600 KB", baseline.left(600 * 1024), baseline_ms },
        { "baseline cut at 2 MB", baseline.left(2 * 1024 * 1024), baseline_ms },
        { "progressive cut at 600 KB", progressive.left(600 * 1024), progressive_ms },
        { "progressive cut at 2 MB", progressive.left(2 * 1024 * 1024), progressive_ms },
        { "progressive scan cut by the next marker", hostile_jpegs::scan_cut_by_marker(progressive), progressive_ms },
        { "progressive ending after two scans", hostile_jpegs::ending_after_scans(progressive, 2), progressive_ms },
        { "baseline ending inside its scan", hostile_jpegs::ending_inside_scan(baseline), baseline_ms },
        // Against the smaller of the two decodes.
        { "tiny progressive claiming 14000 x 14000",
            hostile_jpegs::claiming_size(hostile_jpegs::photo(QSize(8, 8), true), size), baseline_ms },
        { "tiny baseline claiming 14000 x 14000",
            hostile_jpegs::claiming_size(hostile_jpegs::photo(QSize(8, 8), false), size), baseline_ms },
        { "flat last scan repeated 3000 times", hostile_jpegs::last_scan_repeated(flat_progressive, 3000), flat_ms },
    };
    double slowest = 0;
    double slowest_ratio = 0;
    double largest_mb = 0;
    std::string slowest_name;
    std::string largest_name;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("hostile.jpg"));
    for (const Hostile &hostile : cases) {
        if (!write_bytes(path, hostile.data)) {
            std::printf("error: cannot write %s\n", hostile.name);
            continue;
        }
        std::vector<double> times;
        double peak_mb = 0;
        WorkerLoad load;
        for (int run = 0; run < 3; ++run) {
            load = load_on_worker(path);
            times.push_back(load.ms);
            peak_mb = std::max(peak_mb, load.peak_mb);
        }
        std::sort(times.begin(), times.end());
        const double ms = times[1];
        if (!load.refused)
            std::printf("error: not refused: %s\n", hostile.name);
        std::printf("hostile_refusal_196mp %s (%lld bytes): %.1f ms (%.2f of its photo's decode), %.1f MB (%s)\n",
            hostile.name, static_cast<long long>(hostile.data.size()), ms, ms / hostile.valid_ms, peak_mb,
            qPrintable(load.reason));
        if (ms / hostile.valid_ms > slowest_ratio) {
            slowest_ratio = ms / hostile.valid_ms;
            slowest = ms;
            slowest_name = hostile.name;
        }
        if (peak_mb > largest_mb) {
            largest_mb = peak_mb;
            largest_name = hostile.name;
        }
    }
    print("hostile_jpeg_slowest_refusal_196mp (" + slowest_name + ")", slowest, "ms");
    print("hostile_jpeg_largest_refusal_memory_196mp (" + largest_name + ")", largest_mb, "MB");
    print_ratio("hostile_jpeg_refusal_vs_decode_196mp", slowest_ratio, 1.0);
    print_ratio("hostile_jpeg_peak_memory_vs_rgba_196mp", largest_mb / rgba_mb, 1.0);

    // A valid file at the scan limit: decoded, in its time, its bar moving through the scans.
    const QByteArray many = hostile_jpegs::many_valid_scans_of(flat_progressive, 245);
    if (many.isEmpty() || !write_bytes(path, many)) {
        std::printf("error: cannot make the 255-scan file\n");
        return;
    }
    const WorkerLoad load = load_on_worker(path);
    int moves = 0;
    for (int i = 1; i < load.progress.size(); ++i)
        moves += load.progress[i] > load.progress[i - 1] && load.progress[i] < 80 ? 1 : 0;
    std::printf("valid_255_scans_196mp (%lld bytes): %.1f ms, %.1f MB, %s, %d bar moves before 80 %%\n",
        static_cast<long long>(many.size()), load.ms, load.peak_mb, load.refused ? "refused" : "shown", moves);
    print("valid_255_scans_196mp_load", load.ms, "ms");
    print("valid_255_scans_196mp_peak_memory", load.peak_mb, "MB");
}

void long_header_in_the_window(WindowBench &bench)
{
    const QString good = bench.home.filePath(QStringLiteral("bon.jpg"));
    const QString path = bench.home.filePath(QStringLiteral("long_entete.jpg"));
    const QString within = bench.home.filePath(QStringLiteral("entete_15mo.jpg"));
    {
        const QByteArray photo = upright_jpeg::encode(make_bench_photo(4896, 3264), 90, TJSAMP_420);
        if (!write_bytes(good, upright_jpeg::encode(make_bench_photo(1200, 800), 90, TJSAMP_420))
            || !write_bytes(path, hostile_jpegs::long_header(photo, qsizetype(7000) * 0x10001))
            || !write_bytes(within, hostile_jpegs::long_header(photo, 15 * 1024 * 1024, 0xFE))) {
            std::printf("error: cannot write the long-header photos\n");
            return;
        }
    }
    std::printf("long_header_input: 4896 x 3264 px behind 7000 APP1 segments (%.1f MB), and behind 15 MB of "
                "comments\n",
        QFileInfo(path).size() / 1048576.0);
    if (!bench.new_project_on(good)) {
        std::printf("error: the first photo did not show\n");
        return;
    }
    // Settled: the frames after the first photo are painted.
    WindowBench::wait_until([] { return false; }, 300);
    // Three rounds, each weighed by its longest block; the ratio takes the median round, which a
    // stall of the flow shows in every round and a loaded machine's scheduler in one.
    std::vector<double> rounds;
    for (int round = 0; round < 3; ++round) {
        const qsizetype boxes = bench.boxes.requests().size();
        bool refused = false;
        const double refused_ms = longest_block_ms([&] {
            bench.boxes.answer_file(path);
            refused = !bench.context().project_manager->new_project();
        });
        const bool told = bench.boxes.requests().size() == boxes + 1
            && bench.boxes.requests().last().text.contains(QStringLiteral("en-tête"));
        std::printf("long_header_7000_app1 round %d: %s%s, longest interface block %.1f ms\n", round + 1,
            refused ? "refused" : "taken", told ? " with its reason" : " without its reason", refused_ms);
        const double within_ms = longest_block_ms([&] {
            if (!bench.new_project_on(within))
                std::printf("error: the photo behind 15 MB of comments did not show\n");
        });
        std::printf("long_header_15mb_comments round %d: shown, longest interface block %.1f ms\n", round + 1,
            within_ms);
        rounds.push_back(std::max(refused_ms, within_ms));
    }
    const double median_block = WindowBench::median(rounds);
    print("long_header_ui_block_worst_round", *std::max_element(rounds.begin(), rounds.end()), "ms");
    print("long_header_ui_block_median_round", median_block, "ms");
    print("frame_60hz", FRAME_60HZ_MS, "ms");
    print_ratio("long_header_ui_block_vs_frame", median_block / FRAME_60HZ_MS, 3.0);
}

// A project file of the photo, as the program writes one: project.json and the photo's bytes.
bool write_project(const QString &path, const QByteArray &photo)
{
    return write_archive(path,
        { { QStringLiteral("project.json"),
              R"({"version": "2.3.3", "image_filename": "background_image.jpg", "layers": [], "plan_objects": [], "annotations": []})" },
            { QStringLiteral("background_image.jpg"), photo } });
}

void second_project_memory(WindowBench &bench)
{
    constexpr int WIDTH = 9000;
    constexpr int HEIGHT = 6667;
    const QString first = bench.home.filePath(QStringLiteral("premier.qvproj"));
    const QString second = bench.home.filePath(QStringLiteral("second.qvproj"));
    {
        QImage photo = make_bench_photo(WIDTH, HEIGHT);
        const QByteArray one = upright_jpeg::encode(photo, 90, TJSAMP_420);
        photo = photo.mirrored(true, false);
        const QByteArray two = upright_jpeg::encode(photo, 90, TJSAMP_420);
        if (!write_project(first, one) || !write_project(second, two)) {
            std::printf("error: cannot write the 60 MP projects\n");
            return;
        }
    }
    ProjectManager &pm = *bench.context().project_manager;
    pm.new_blank_project();
    ImageCacheManager::get_instance().clear();
    WindowBench::wait_until([] { return false; }, 200);
    const auto opened = [&](const QString &path) {
        if (!pm.validate_and_open_project(path))
            return false;
        return WindowBench::wait_until([&] {
            return bench.context().background_image_item && !bench.context().view_manager->is_loading();
        });
    };
    const long base = status_kb("VmRSS:");
    if (!opened(first)) {
        std::printf("error: the first 60 MP project did not open\n");
        return;
    }
    WindowBench::wait_until([] { return false; }, 300);
    const long after_first = status_kb("VmRSS:");
    if (!reset_peak_rss()) {
        std::printf("second_project_peak_memory: unavailable\n");
        return;
    }
    if (!opened(second)) {
        std::printf("error: the second 60 MP project did not open\n");
        return;
    }
    WindowBench::wait_until([] { return false; }, 300);
    const double rgba_mb = double(WIDTH) * HEIGHT * 4 / (1024 * 1024);
    const double peak_mb = (status_kb("VmHWM:") - base) / 1024.0;
    const double held_mb = (status_kb("VmRSS:") - base) / 1024.0;
    print("first_project_held_memory_60mp", (after_first - base) / 1024.0, "MB");
    print("second_project_held_memory_60mp", held_mb, "MB");
    print("second_project_peak_memory_60mp", peak_mb, "MB");
    std::printf("image_cache_after_second_project: %d entries, %.1f MB\n", ImageCacheManager::get_instance().size(),
        ImageCacheManager::get_instance().bytes() / 1048576.0);
    print_ratio("second_project_peak_memory_vs_rgba", peak_mb / rgba_mb, 2.0);
}

} // namespace
