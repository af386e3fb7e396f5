// Cost of the PNG export, in one run:
// - the render of a busy photo (a 2000 x 1500 photo-like background and 500 annotations) at the
//   two qualities;
// - the PNG writing of the export worker on the factor-3 picture, on every core this process
//   may use and on one, against ImageMagick's convert writing the same raster and against Qt's
//   own PNG writer (libpng at the same zlib level, the writer the export used before), in time
//   and in file size, with the decoded pixels compared;
// - the export of a 37 MP figure through the real window's flow (render and writing), against
//   `cp` of the written file, with the peak memory it added.
// Run it under `taskset -c 0,1` for the two-core figures. BENCH_EXPORT_RUNS sets the runs of the
// parallel writer (median; default 3); the slow references run once.

#include "window_bench.h"

#include "foundation/qt_safety.h"
#include "project/export_image_worker.h"
#include "project/export_service.h"
#include "project/png_band_writer.h"
#include "project/project_manager.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImageReader>
#include <QImageWriter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace {

constexpr int BACKGROUND_WIDTH = 2000;
constexpr int BACKGROUND_HEIGHT = 1500;
constexpr int ANNOTATION_COUNT = 500;
// A portrait photo whose "Haute" export is about 37 MP (4839 x 7622 after the crop).
constexpr int FLOW_PHOTO_WIDTH = 1605;
constexpr int FLOW_PHOTO_HEIGHT = 2568;

// Smooth light and shade with fine grain, as a photo of a wall or floor has.
QImage make_photo()
{
    QImage image(BACKGROUND_WIDTH, BACKGROUND_HEIGHT, QImage::Format_RGB32);
    std::mt19937 random(7);
    std::normal_distribution<double> grain(0.0, 3.0);
    for (int y = 0; y < image.height(); ++y) {
        auto *pixel = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double shade
                = 120.0 + 60.0 * std::sin(x / 170.0) * std::cos(y / 230.0) + 20.0 * std::sin((x + y) / 37.0);
            const double tint = (x / double(image.width())) * 30.0;
            const auto channel = [&](double value) { return int(std::clamp(value + grain(random), 0.0, 255.0)); };
            pixel[x] = qRgb(channel(shade + tint), channel(shade), channel(shade - tint));
        }
    }
    return image;
}

void add_annotations(QGraphicsScene &scene)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x_of(0.0, BACKGROUND_WIDTH);
    std::uniform_real_distribution<double> y_of(0.0, BACKGROUND_HEIGHT);
    QFont font;
    font.setPixelSize(14);
    for (int i = 0; i < ANNOTATION_COUNT; ++i) {
        const QPointF at(x_of(random), y_of(random));
        const QColor colour = QColor::fromHsv((i * 37) % 360, 220, 230);
        switch (i % 4) {
        case 0: {
            auto *dot = scene.addEllipse(-9, -9, 18, 18, QPen(Qt::black, 2), colour);
            dot->setPos(at);
            auto *label = scene.addSimpleText(QString::number(i + 1), font);
            label->setPos(at + QPointF(12, -8));
            break;
        }
        case 1: {
            auto *box = scene.addRect(0, 0, 60, 26, QPen(colour, 2), QColor(255, 255, 255, 200));
            box->setPos(at);
            auto *text = scene.addSimpleText(QStringLiteral("SV%1").arg(i), font);
            text->setPos(at + QPointF(6, 4));
            QPainterPath arrow(at + QPointF(30, 26));
            arrow.lineTo(at + QPointF(30 + x_of(random) / 20.0, 90));
            scene.addPath(arrow, QPen(colour, 2));
            break;
        }
        case 2: {
            auto *zone = scene.addRect(
                0, 0, 120, 80, QPen(colour, 3), QColor(colour.red(), colour.green(), colour.blue(), 60));
            zone->setPos(at);
            break;
        }
        default: {
            auto *letter = scene.addSimpleText(QString(QChar(u'A' + i % 26)), font);
            letter->setPos(at);
            letter->setBrush(Qt::red);
            break;
        }
        }
    }
}

double seconds_since(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// The cores this process may run on (taskset), which the writer is given.
int usable_cores()
{
#ifdef Q_OS_LINUX
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, QThread::idealThreadCount());
}

// Seconds of one run of the program, or a negative value when it failed.
double run_seconds(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s a échoué : %s\n", qPrintable(program), process.readAllStandardError().constData());
        return -1.0;
    }
    return seconds_since(timer);
}

// The process's resident memory now and at its peak since the last reset, in bytes (Linux).
qint64 status_bytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

bool reset_peak_memory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Seconds of one write of the picture by the export's writer with that many threads.
double write_seconds(const QImage &picture, const QString &path, int threads)
{
    png_band_writer::Options options;
    options.thread_count = threads;
    QElapsedTimer timer;
    timer.start();
    if (const std::optional<UserError> error = ExportImageWorker::write_png(picture, path, options)) {
        std::fprintf(stderr, "%s\n", qPrintable(error->message));
        return -1.0;
    }
    return seconds_since(timer);
}

QImage read_png(const QString &path)
{
    QImageReader reader(path);
    reader.setAllocationLimit(0);
    return reader.read();
}

void measure_writer(const QImage &picture, const QString &folder, int cores, int runs, const QString &convert)
{
    std::printf("picture: %dx%d px (%.1f MP)\n", picture.width(), picture.height(),
        picture.width() * double(picture.height()) / 1e6);
    std::printf("cores: %d\n", cores);
    const QString ours = folder + QStringLiteral("/ours.png");
    std::vector<double> parallel;
    for (int run = 0; run < runs; ++run)
        parallel.push_back(write_seconds(picture, ours, cores));
    const double encode_s = WindowBench::median(parallel);
    const qint64 size = QFileInfo(ours).size();
    std::printf("export_encode_%d_cores: %.3f s\n", cores, encode_s);
    std::printf("export_file_size: %.2f MB\n", size / 1048576.0);
    const QImage decoded = read_png(ours);
    const QImage::Format common = QImage::Format_RGB32;
    std::printf("export_decoded_pixels_identical: %d\n",
        int(decoded.convertToFormat(common) == picture.convertToFormat(common)));

    const QString alone = folder + QStringLiteral("/ours_one_thread.png");
    const double one_core_s = write_seconds(picture, alone, 1);
    std::printf("export_encode_1_core: %.3f s\n", one_core_s);
    QFile first(ours);
    QFile second(alone);
    const bool same
        = first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly) && first.readAll() == second.readAll();
    std::printf("export_same_bytes_1_and_%d_threads: %d\n", cores, int(same));

    // The writer of the export before: Qt's, through libpng, at the same zlib level, on one core.
    const QString qt_file = folder + QStringLiteral("/qt.png");
    QElapsedTimer timer;
    timer.start();
    {
        QImageWriter writer(qt_file, "png");
        writer.setQuality(100 - (ExportImageWorker::PNG_COMPRESSION_LEVEL * 91 + 8) / 9);
        writer.write(picture.convertToFormat(QImage::Format_RGB888));
    }
    const double qt_s = seconds_since(timer);
    const qint64 qt_size = QFileInfo(qt_file).size();
    std::printf("qt_writer_encode: %.3f s\n", qt_s);
    std::printf("qt_writer_file_size: %.2f MB\n", qt_size / 1048576.0);

    double convert_s = -1.0;
    qint64 convert_size = 0;
    if (!convert.isEmpty()) {
        // The same raster as raw RGB; convert's reading of it is timed apart and taken off.
        const QString raw = folder + QStringLiteral("/raster.rgb");
        {
            QFile file(raw);
            if (file.open(QIODevice::WriteOnly)) {
                const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
                for (int y = 0; y < rgb.height(); ++y)
                    file.write(reinterpret_cast<const char *>(rgb.constScanLine(y)), qint64(rgb.width()) * 3);
            }
        }
        const QString theirs = folder + QStringLiteral("/convert.png");
        const QStringList input { QStringLiteral("-size"),
            QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height()), QStringLiteral("-depth"),
            QStringLiteral("8"), QStringLiteral("rgb:") + raw };
        const double read_only = run_seconds(convert, input + QStringList { QStringLiteral("null:") });
        const double write_png = run_seconds(convert, input + QStringList { QStringLiteral("png24:") + theirs });
        if (read_only >= 0 && write_png >= 0) {
            convert_s = std::max(1e-6, write_png - read_only);
            convert_size = QFileInfo(theirs).size();
            std::printf("convert_read: %.3f s\n", read_only);
            std::printf("convert_encode: %.3f s\n", convert_s);
            std::printf("convert_file_size: %.2f MB\n", convert_size / 1048576.0);
        }
        QFile::remove(raw);
    }

    if (convert_s > 0) {
        std::printf("ratio export_encode_vs_imagemagick: %.3f (goal <= %.1f, %d cores)\n", encode_s / convert_s,
            cores >= 8 ? 0.1 : 0.2, cores);
        std::printf("ratio export_file_size_vs_imagemagick: %.3f (goal <= 1.1)\n", double(size) / double(convert_size));
    }
    if (one_core_s > 0)
        std::printf("ratio export_encode_vs_one_core: %.3f (goal <= 0.6, %d cores)\n", encode_s / one_core_s, cores);
    if (qt_size > 0)
        std::printf("ratio export_file_size_vs_qt_writer: %.3f (goal <= 1.1)\n", double(size) / double(qt_size));
    if (qt_s > 0)
        std::printf("export_encode_vs_qt_writer: %.3f\n", encode_s / qt_s);
}

// The window's own export of a photo project at "Haute", as the inspector runs it.
void measure_flow(WindowBench &bench)
{
    const QString photo = bench.write_photo(QStringLiteral("portrait.jpg"), FLOW_PHOTO_WIDTH, FLOW_PHOTO_HEIGHT);
    if (photo.isEmpty() || !bench.new_project_on(photo)) {
        std::printf("flow: the photo project could not be made\n");
        return;
    }
    AppContext &context = bench.context();
    ProjectManager &pm = *context.project_manager;
    const std::optional<QRectF> content = ExportService::content_rect(
        context.scene, context.background_image_item.get(), context.plan_overlay_item.get());
    const ExportService::Geometry geometry = ExportService::compute_geometry(content.value_or(QRectF()), 5);
    const double rgba_bytes = 4.0 * geometry.size.width() * geometry.size.height();

    const QString target = bench.home.filePath(QStringLiteral("figure.png"));
    bench.boxes.dialog_result = QDialog::Accepted;
    bench.boxes.answer_file(target);
    QCoreApplication::processEvents();
    const qint64 before = status_bytes("VmRSS:");
    const bool peak_reset = reset_peak_memory();
    QElapsedTimer timer;
    timer.start();
    if (!pm.export_as_image() || !WindowBench::wait_until([&pm] { return !pm.export_worker; })) {
        std::printf("flow: the export did not finish\n");
        return;
    }
    const double export_s = seconds_since(timer);
    const qint64 peak = status_bytes("VmHWM:");
    const QImage written = read_png(target);
    // To look at the figure: BENCH_EXPORT_KEEP names where a copy goes.
    if (const QString keep = qEnvironmentVariable("BENCH_EXPORT_KEEP"); !keep.isEmpty())
        QFile::copy(target, keep);
    std::printf("flow_figure: %dx%d px (%.1f MP), rendered at %dx%d\n", written.width(), written.height(),
        written.width() * double(written.height()) / 1e6, geometry.size.width(), geometry.size.height());
    std::printf("flow_export_37mp: %.3f s\n", export_s);
    std::printf("flow_file_size: %.2f MB\n", QFileInfo(target).size() / 1048576.0);
    const double cp_s = run_seconds(QStringLiteral("cp"), { target, target + QStringLiteral(".copy") });
    if (cp_s > 0) {
        std::printf("flow_cp: %.3f s\n", cp_s);
        std::printf("flow_export_vs_cp: %.1f\n", export_s / cp_s);
    }
    if (peak_reset && before > 0 && peak > 0) {
        std::printf("flow_memory_before: %.1f MB\n", before / 1048576.0);
        std::printf("flow_memory_peak: %.1f MB\n", peak / 1048576.0);
        std::printf("ratio export_peak_memory_vs_rgba: %.3f (goal <= 2.5)\n", double(peak - before) / rgba_bytes);
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    WindowBench bench(argc, argv);
    const int cores = usable_cores();
    const int runs = std::max(1, qEnvironmentVariableIntValue("BENCH_EXPORT_RUNS"));
    const int writer_runs = qEnvironmentVariableIsSet("BENCH_EXPORT_RUNS") ? runs : 3;

    QString convert = QStandardPaths::findExecutable(QStringLiteral("magick"));
    if (convert.isEmpty())
        convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        std::printf("convert: absent, comparison skipped\n");

    QImage factor_3;
    {
        ProjectManager pm;
        const QImage photo = make_photo();
        pm.set_original_pil_image_cache(photo);
        QGraphicsScene scene;
        auto *background = new TrackedGraphicsItem<QGraphicsPixmapItem>(QPixmap::fromImage(photo));
        background->setZValue(-100);
        scene.addItem(background);
        add_annotations(scene);
        ExportService service(&pm);
        service.set_free_memory_query([] { return std::optional<quint64>(); });
        const GraphicsItemPointer<QGraphicsPixmapItem> item(background);
        std::printf("background: %dx%d px, annotations: %d\n", BACKGROUND_WIDTH, BACKGROUND_HEIGHT, ANNOTATION_COUNT);
        std::printf("png_compression_level: %d\n", ExportImageWorker::PNG_COMPRESSION_LEVEL);
        for (int factor : { 3, 5 }) {
            QElapsedTimer timer;
            timer.start();
            const QImage picture = service.create_final_image_for_export(&scene, item, {}, &pm, factor);
            std::printf("factor_%d_render: %.3f s (%dx%d px)\n", factor, seconds_since(timer), picture.width(),
                picture.height());
            if (factor == 3)
                factor_3 = picture;
        }
    }
    if (factor_3.isNull())
        return 1;
    measure_writer(factor_3, bench.home.path(), cores, writer_runs, convert);
    factor_3 = QImage();
    measure_flow(bench);
    return 0;
}
