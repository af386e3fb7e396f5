// Cost of a new project on real photographs: from the file chosen in "Choisir une image de fond" to
// the first painted frame of the canvas that shows the photo, through the real new-project flow on
// a real main window (offscreen platform), against `djpeg` decoding the same file in the same run;
// and until the full picture is in. Also the peak memory of the 60 MP load against the photo's
// RGBA size, and the member a save stores for a phone photo with an orientation tag against the
// photo's own file.
//
// Inputs: tools/make-bench-photos.sh makes them at bench time from a Debian wallpaper package's
// photograph: 6000 x 4000 (24 MP), 9500 x 6300 (60 MP, loaded on the worker), and 4032 x 3024
// stored sideways with the orientation tag 6. bench_new_project [folder]; the script runs when
// the folder (by default bench-photos beside the benchmarks' own folder) lacks them.

#include "window_bench.h"

#include "annotator/view_manager.h"
#include "project/image_cache_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QProcess>
#include <QTabBar>
#include <QWindow>

#include <zip.h>

#include <cstdio>
#include <optional>

namespace {

constexpr int RUNS_24MP = 5;
constexpr int RUNS_60MP = 3;

bool scene_shows_photo(QGraphicsScene *scene)
{
    for (const QGraphicsItem *item : scene->items()) {
        if (item->zValue() == ViewManager::BACKGROUND_Z && dynamic_cast<const QGraphicsPixmapItem *>(item))
            return true;
    }
    return false;
}

struct Flow
{
    double shown_ms = 0;
    double full_ms = 0;
};

// A new project on the photo from an empty one, as from the welcome screen; none when the photo
// never showed.
std::optional<Flow> new_project_on(WindowBench &bench, const QString &photo)
{
    AppContext &context = bench.context();
    context.project_manager->new_blank_project();
    ImageCacheManager::get_instance().clear();
    QCoreApplication::processEvents();
    QWidget *viewport = bench.window->canvas_view->viewport();
    QElapsedTimer timer;
    std::optional<double> shown;
    bench.app.after_paint = [&](QObject *receiver) {
        if (!shown && receiver == viewport && scene_shows_photo(context.scene))
            shown = timer.nsecsElapsed() / 1e6;
    };
    timer.start();
    bench.boxes.answer_file(photo);
    context.project_manager->new_project();
    const bool done = WindowBench::wait_until(
        [&] { return shown && context.background_image_item && !context.view_manager->is_loading(); });
    const double full = timer.nsecsElapsed() / 1e6;
    bench.app.after_paint = {};
    if (!done)
        return std::nullopt;
    return Flow { *shown, full };
}

double djpeg_ms(const QString &photo)
{
    QElapsedTimer timer;
    timer.start();
    QProcess djpeg;
    djpeg.start(QStringLiteral("djpeg"), { QStringLiteral("-outfile"), QStringLiteral("/dev/null"), photo });
    if (!djpeg.waitForFinished(60000) || djpeg.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e6;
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

// Sets the peak resident size back to the current one (Linux), so that a peak measures one step.
bool reset_peak_rss()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The uncompressed size of the archive's image member; -1 when there is none.
qint64 image_member_size(const QString &project)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(project).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return -1;
    qint64 size = -1;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) == 0
            && QString::fromUtf8(stat.name).startsWith(QLatin1String("background_image")))
            size = qint64(stat.size);
    }
    zip_discard(archive);
    return size;
}

bool photos_present(const QDir &folder)
{
    for (const char *name : { "photo_24mp.jpg", "photo_60mp.jpg", "photo_tagged.jpg" }) {
        if (!QFileInfo(folder.filePath(QString::fromLatin1(name))).isFile())
            return false;
    }
    return true;
}

void print_ratio(const char *name, double measured, double goal)
{
    std::printf("ratio %s: %.2f (goal <= %.1f)\n", name, measured, goal);
}

} // namespace

int main(int argc, char **argv)
{
    WindowBench bench(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QDir folder(arguments.size() > 1
            ? arguments.at(1)
            : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bench-photos")));
    if (!photos_present(folder)) {
        const QString script = QStringLiteral(QUORVIN_SOURCE_DIR "/tools/make-bench-photos.sh");
        if (QProcess::execute(QStringLiteral("bash"), { script, folder.absolutePath() }) != 0
            || !photos_present(folder)) {
            std::fprintf(stderr, "cannot make the photos with %s\n", qPrintable(script));
            return 1;
        }
    }
    bench.window->tab_bar->setCurrentIndex(1);
    WindowBench::wait_until([&] { return bench.window->windowHandle() && bench.window->windowHandle()->isExposed(); });
    std::printf("photos: 6000x4000 (24 MP) and 9500x6300 (60 MP) JPEG quality 90, 4032x3024 with orientation 6, "
                "upscaled from a Debian wallpaper photograph\n");

    struct Size
    {
        const char *tag;
        const char *file;
        int runs;
    };
    for (const Size &size :
        { Size { "24mp", "photo_24mp.jpg", RUNS_24MP }, Size { "60mp", "photo_60mp.jpg", RUNS_60MP } }) {
        const QString photo = folder.filePath(QString::fromLatin1(size.file));
        std::vector<double> shown, full, djpeg;
        for (int run = 0; run < size.runs; ++run) {
            const std::optional<Flow> flow = new_project_on(bench, photo);
            if (!flow) {
                std::fprintf(stderr, "the photo %s was not shown\n", size.file);
                return 1;
            }
            shown.push_back(flow->shown_ms);
            full.push_back(flow->full_ms);
            djpeg.push_back(djpeg_ms(photo));
            if (djpeg.back() < 0) {
                std::fprintf(stderr, "djpeg failed on %s\n", size.file);
                return 1;
            }
        }
        const double shown_ms = WindowBench::median(shown);
        const double djpeg_median = WindowBench::median(djpeg);
        std::printf("photo_shown_%s: %.0f ms\n", size.tag, shown_ms);
        std::printf("full_picture_in_%s: %.0f ms\n", size.tag, WindowBench::median(full));
        std::printf("djpeg_%s: %.0f ms\n", size.tag, djpeg_median);
        const std::string ratio = std::string("photo_shown_vs_djpeg_") + size.tag;
        print_ratio(ratio.c_str(), shown_ms / std::max(djpeg_median, 1e-3), 1.5);
    }

    // The peak while the 60 MP photo loads, over what the process held before it.
    {
        bench.context().project_manager->new_blank_project();
        ImageCacheManager::get_instance().clear();
        QCoreApplication::processEvents();
        if (reset_peak_rss()) {
            const long before = status_kb("VmRSS:");
            if (!new_project_on(bench, folder.filePath(QStringLiteral("photo_60mp.jpg")))) {
                std::fprintf(stderr, "the 60 MP photo was not shown\n");
                return 1;
            }
            const double peak_mb = (status_kb("VmHWM:") - before) / 1024.0;
            const double rgba_mb = 9500.0 * 6300 * 4 / (1024 * 1024);
            std::printf("load_peak_memory_60mp: %.0f MB (RGBA %.0f MB)\n", peak_mb, rgba_mb);
            print_ratio("load_peak_memory_vs_rgba_60mp", peak_mb / rgba_mb, 2.0);
        } else {
            std::printf("load_peak_memory_60mp: unavailable\n");
        }
    }

    // A phone photo with its orientation tag, saved by the real save flow.
    {
        const QString photo = folder.filePath(QStringLiteral("photo_tagged.jpg"));
        if (!new_project_on(bench, photo)) {
            std::fprintf(stderr, "the tagged photo was not shown\n");
            return 1;
        }
        const QString project = bench.home.filePath(QStringLiteral("tagged.qvproj"));
        bench.boxes.answer_file(project);
        if (!bench.context().project_manager->save_project()) {
            std::fprintf(stderr, "the project was not saved\n");
            return 1;
        }
        const qint64 member = image_member_size(project);
        const qint64 file = QFileInfo(photo).size();
        std::printf("tagged_photo_file: %lld bytes\n", static_cast<long long>(file));
        std::printf("tagged_photo_member: %lld bytes\n", static_cast<long long>(member));
        print_ratio("tagged_photo_member_vs_file", double(member) / double(std::max<qint64>(file, 1)), 1.1);
    }
    bench.context().project_manager->new_blank_project();
    return 0;
}
