// Cost of the PNG export, in one run:
// - the render of a busy photo (a 2000 x 1500 photo-like background and 500 of the program's
//   marks of every kind, shown by the window's scene) at the two qualities;
// - the PNG writing of the export worker on the factor-3 picture, on every core this process
//   may use and on one, against ImageMagick's convert writing the same raster and against Qt's
//   own PNG writer (libpng at the same zlib level, the writer the export used before), in time
//   and in file size, with the decoded pixels compared;
// - the export of a 60 MP photo through the real window's flow at "Haute" (render and writing),
//   without marks and with 3000 of the program's marks (samples with arrows, probes, ZPSO boxes,
//   texts, lead letters, shapes...), in turns, with the longest stall of the interface thread
//   during each (a 1 ms timer that cannot fire while the thread is held), the peak memory the
//   photo alone added, and `cp` of the written file.
// Run it under `taskset -c 0,1` for the two-core figures. BENCH_EXPORT_RUNS sets the runs of the
// parallel writer (median; default 3); the slow references run once.

#include "bench_marks.h"
#include "window_bench.h"

#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "project/export_image_worker.h"
#include "project/export_service.h"
#include "project/png_band_writer.h"
#include "project/project_manager.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace {

constexpr int BACKGROUND_WIDTH = 2000;
constexpr int BACKGROUND_HEIGHT = 1500;
constexpr int ANNOTATION_COUNT = 500;
// The photo of the real flow, 60 MP, and the marks it carries in the busy case.
constexpr int FLOW_PHOTO_WIDTH = 9600;
constexpr int FLOW_PHOTO_HEIGHT = 6250;
constexpr int FLOW_MARK_COUNT = 3000;
constexpr int FLOW_ROUNDS = 2;
constexpr double FRAME_MS = 16.0;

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

// The longest time the interface thread went without serving a 1 ms timer while it ran.
class StallWatch
{
public:
    StallWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        longest_ns_ = 0;
        clock_.start();
        last_ns_ = 0;
        timer_.start();
    }
    double stop_ms()
    {
        note();
        timer_.stop();
        return longest_ns_ / 1e6;
    }

private:
    void note()
    {
        const qint64 now = clock_.nsecsElapsed();
        longest_ns_ = std::max(longest_ns_, now - last_ns_);
        last_ns_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ns_ = 0;
    qint64 longest_ns_ = 0;
};

struct FlowRun
{
    bool ok = false;
    double seconds = 0;
    double longest_stall_ms = 0;
    qint64 memory_before = -1;
    qint64 memory_peak = -1;
    QSize figure;
};

// One export of the window's project at "Haute" into target, as the inspector runs it.
FlowRun export_once(WindowBench &bench, const QString &target)
{
    FlowRun run;
    ProjectManager &pm = *bench.context().project_manager;
    bench.boxes.dialog_result = QDialog::Accepted;
    bench.boxes.answer_file(target);
    QCoreApplication::processEvents();
    run.memory_before = status_bytes("VmRSS:");
    const bool peak_reset = reset_peak_memory();
    StallWatch stalls;
    QElapsedTimer timer;
    stalls.start();
    timer.start();
    if (!pm.export_as_image() || !WindowBench::wait_until([&pm] { return !pm.export_worker; })) {
        std::printf("flow: the export did not finish\n");
        stalls.stop_ms();
        return run;
    }
    run.seconds = seconds_since(timer);
    run.longest_stall_ms = stalls.stop_ms();
    run.memory_peak = peak_reset ? status_bytes("VmHWM:") : -1;
    QImageReader reader(target);
    run.figure = reader.size();
    run.ok = true;
    return run;
}

// The window's own export of a 60 MP photo project at "Haute", without marks and with 3000, in
// turns; the two are weighed against each other from the same run.
void measure_flow(WindowBench &bench)
{
    const QString photo = bench.write_photo(QStringLiteral("flow.jpg"), FLOW_PHOTO_WIDTH, FLOW_PHOTO_HEIGHT);
    bench.context().project_manager->set_work_is_saved(true);
    if (photo.isEmpty() || !bench.new_project_on(photo)) {
        std::printf("flow: the photo project could not be made\n");
        return;
    }
    AppContext &context = bench.context();
    ProjectManager &pm = *context.project_manager;
    const AnnotationList marks = make_bench_marks(FLOW_MARK_COUNT, QSizeF(FLOW_PHOTO_WIDTH, FLOW_PHOTO_HEIGHT));
    const auto show_marks = [&](bool shown) {
        pm.set_annotations(shown ? marks : AnnotationList());
        context.view_manager->rebuild_scene_from_models();
        QCoreApplication::processEvents();
        bench.window->canvas_view->viewport()->repaint();
    };

    std::vector<double> photo_s, marks_s, photo_stall, marks_stall;
    FlowRun photo_only;
    for (int round = 0; round < FLOW_ROUNDS; ++round) {
        for (const bool with_marks : { false, true }) {
            show_marks(with_marks);
            const QString target = bench.home.filePath(
                QStringLiteral("figure_%1_%2.png").arg(with_marks ? QStringLiteral("marks") : QStringLiteral("photo")).arg(round));
            const FlowRun run = export_once(bench, target);
            if (!run.ok)
                return;
            (with_marks ? marks_s : photo_s).push_back(run.seconds);
            (with_marks ? marks_stall : photo_stall).push_back(run.longest_stall_ms);
            if (!with_marks && round == 0)
                photo_only = run;
            // To look at the figure: BENCH_EXPORT_KEEP names where a copy goes.
            if (const QString keep = qEnvironmentVariable("BENCH_EXPORT_KEEP"); with_marks && round == 0 && !keep.isEmpty())
                QFile::copy(target, keep);
            if (round > 0 || !with_marks)
                QFile::remove(target);
        }
    }
    const std::optional<QRectF> content = ExportService::content_rect(
        context.scene, context.background_image_item.get(), context.plan_overlay_item.get());
    const ExportService::Geometry geometry = ExportService::compute_geometry(content.value_or(QRectF()), 5);
    const double rgba_bytes = 4.0 * geometry.size.width() * geometry.size.height();
    const double photo_median = WindowBench::median(photo_s);
    const double marks_median = WindowBench::median(marks_s);
    const double marks_stall_ms = *std::max_element(marks_stall.begin(), marks_stall.end());
    std::printf("flow_figure: %dx%d px (%.1f MP), rendered at %dx%d\n", photo_only.figure.width(),
        photo_only.figure.height(), photo_only.figure.width() * double(photo_only.figure.height()) / 1e6,
        geometry.size.width(), geometry.size.height());
    std::printf("flow_export_photo_only: %.3f s\n", photo_median);
    std::printf("flow_export_3000_marks: %.3f s\n", marks_median);
    std::printf("flow_longest_stall_photo_only: %.1f ms\n", *std::max_element(photo_stall.begin(), photo_stall.end()));
    std::printf("flow_longest_stall_3000_marks: %.1f ms\n", marks_stall_ms);

    const QString target = bench.home.filePath(QStringLiteral("figure_marks_0.png"));
    std::printf("flow_file_size_3000_marks: %.2f MB\n", QFileInfo(target).size() / 1048576.0);
    const double cp_s = run_seconds(QStringLiteral("cp"), { target, target + QStringLiteral(".copy") });
    if (cp_s > 0) {
        std::printf("flow_cp: %.3f s\n", cp_s);
        std::printf("flow_export_3000_marks_vs_cp: %.1f\n", marks_median / cp_s);
    }
    if (photo_only.memory_before > 0 && photo_only.memory_peak > 0) {
        std::printf("flow_memory_before: %.1f MB\n", photo_only.memory_before / 1048576.0);
        std::printf("flow_memory_peak: %.1f MB\n", photo_only.memory_peak / 1048576.0);
        std::printf("ratio export_peak_memory_vs_rgba: %.3f (goal <= 2.5)\n",
            double(photo_only.memory_peak - photo_only.memory_before) / rgba_bytes);
    }
    std::printf("ratio export_3000_marks_vs_photo_only: %.3f (goal <= 1.5)\n", marks_median / photo_median);
    std::printf("ratio export_ui_block_vs_frame: %.3f (goal <= 3)\n", marks_stall_ms / FRAME_MS);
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
        // The program's own marks on a busy photo, in the window's scene.
        const QString busy = bench.write_photo(QStringLiteral("busy.jpg"), BACKGROUND_WIDTH, BACKGROUND_HEIGHT);
        if (busy.isEmpty() || !bench.new_project_on(busy)) {
            std::printf("busy photo: the project could not be made\n");
            return 1;
        }
        AppContext &context = bench.context();
        ProjectManager &pm = *context.project_manager;
        pm.set_annotations(make_bench_marks(ANNOTATION_COUNT, QSizeF(BACKGROUND_WIDTH, BACKGROUND_HEIGHT)));
        context.view_manager->rebuild_scene_from_models();
        QCoreApplication::processEvents();
        ExportService service(&pm);
        service.set_free_memory_query([] { return std::optional<quint64>(); });
        std::printf("background: %dx%d px, annotations: %d\n", BACKGROUND_WIDTH, BACKGROUND_HEIGHT, ANNOTATION_COUNT);
        std::printf("png_compression_level: %d\n", ExportImageWorker::PNG_COMPRESSION_LEVEL);
        for (int factor : { 3, 5 }) {
            QElapsedTimer timer;
            timer.start();
            const QImage picture = service.create_final_image_for_export(
                context.scene, context.background_image_item, context.plan_overlay_item, &pm, factor);
            std::printf("factor_%d_render: %.3f s (%dx%d px)\n", factor, seconds_since(timer), picture.width(),
                picture.height());
            if (factor == 3)
                factor_3 = picture;
        }
        pm.set_annotations({});
        context.view_manager->rebuild_scene_from_models();
        pm.set_work_is_saved(true);
    }
    if (factor_3.isNull())
        return 1;
    measure_writer(factor_3, bench.home.path(), cores, writer_runs, convert);
    factor_3 = QImage();
    measure_flow(bench);
    return 0;
}
