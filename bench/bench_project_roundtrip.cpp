// Opens a project file with the real reader and saves it with the real writer, against
// the time `unzip` and `zip -6` take on the same members in the same run.
//   bench_project_roundtrip IN OUT    measures the given file, writes OUT
//   bench_project_roundtrip           makes a sample project of its own first, and weighs the
//                                     autosave's tick on 3000 marks against a 16 ms frame
// IN is opened as the open flow opens a file, by its kind: a project archive, a ".zip" of
// the same layout or a legacy ".locproj"/".locproj_v3" document. Exit status 0 when open and
// save succeed, 1 (with the French message) on a refused file; a hostile file never ends it
// otherwise.

#include "bench_marks.h"

#include "foundation/message_box_provider.h"
#include "foundation/platform_file.h"
#include "project/annotation_models.h"
#include "project/autosave_manager.h"
#include "project/plan_models.h"
#include "project/project_document.h"
#include "project/project_file_system.h"
#include "project/project_manager.h"
#include "project/project_serializer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int RUNS = 7;

double median_ms(const std::function<bool()> &run, bool &ok)
{
    std::vector<double> times;
    ok = true;
    for (int i = 0; i < RUNS && ok; ++i) {
        QElapsedTimer timer;
        timer.start();
        ok = run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool run_tool(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A photo-sized background with texture (so it does not compress to nothing) and a busy
// project: 2000 annotations, 300 plan objects.
bool make_sample(const QString &folder, const QString &target)
{
    std::mt19937 random(7);
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random() % 24);
            line[x] = qRgb((x / 16 + noise) & 255, (y / 12 + noise) & 255, ((x + y) / 20 + noise) & 255);
        }
    }
    const QString photo = QDir(folder).filePath(QStringLiteral("photo.jpg"));
    if (!image.save(photo, "JPG", 90))
        return false;

    ProjectManager pm;
    std::uniform_real_distribution<> coord(0.0, 3000.0);
    for (int i = 0; i < 2000; ++i) {
        Json map = { { "id", new_record_id().toStdString() }, { "start_pos", { coord(random), coord(random) } },
            { "position", { coord(random), coord(random) } }, { "number", std::to_string(i + 1) },
            { "text", "Pièce n°" + std::to_string(i) } };
        const char *tag = i % 4 == 0 ? "annotation" : i % 4 == 1 ? "text" : i % 4 == 2 ? "shape" : "zpso";
        pm.add_annotation(make_annotation_record(tag, map));
    }
    for (int i = 0; i < 300; ++i) {
        Json map = { { "type", "wall" }, { "id", new_record_id().toStdString() },
            { "p1", { coord(random), coord(random) } }, { "p2", { coord(random), coord(random) } } };
        pm.document().insert_plan_object(make_plan_record(map));
    }
    pm.set_current_image_path(photo);
    return pm.perform_save(target);
}

// The text at key of a document, or empty when it is missing or not text (a hostile file
// may hold anything there).
QString text_at(const Json &document, const char *key)
{
    const auto it = document.is_object() ? document.find(key) : document.end();
    return it != document.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Where the time of the open and the save goes, stage by stage, for the kind of file read.
// A stage the file cannot go through ends the breakdown with a line saying so.
void print_stages(const QString &kind, const QString &in_path, const QString &out_path, const QString &folder)
{
    namespace fs = project_file_system;
    const bool archive = kind == QLatin1String("packaged") || kind == QLatin1String("zip");
    bool stage_ok = true;
    QByteArray text;
    std::optional<Json> document;
    if (archive) {
        std::printf("open_read_document: %.1f ms\n",
            median_ms(
                [&] {
                    text = fs::read_archive_document(in_path).value_or(QByteArray());
                    return !text.isEmpty();
                },
                stage_ok));
        if (stage_ok)
            std::printf("open_parse_json: %.1f ms\n",
                median_ms(
                    [&] {
                        document = fs::parse_project_json(text);
                        return document.has_value();
                    },
                    stage_ok));
    } else {
        std::printf("open_read_legacy_document: %.1f ms\n",
            median_ms(
                [&] {
                    document = fs::read_project_file(in_path);
                    return document.has_value();
                },
                stage_ok));
    }
    if (!stage_ok || !document || !document->is_object()) {
        std::printf("étapes : document illisible hors du chargement complet, détail arrêté\n");
        return;
    }
    std::printf("open_build_records: %.1f ms\n",
        median_ms(
            [&] {
                const auto loaded = project_document::build_loaded_project(*document);
                return loaded.errors.empty() || !loaded.annotations.empty() || !loaded.plan_objects.empty();
            },
            stage_ok));
    const QString image_name = text_at(*document, "image_filename");
    if (archive && !image_name.isEmpty()) {
        bool extracted = true;
        const double ms = median_ms(
            [&] {
                return fs::extract_archive_member(in_path, image_name, folder, text.size(), nullptr)
                    == fs::MemberExtraction::Extracted;
            },
            extracted);
        if (extracted)
            std::printf("open_extract_image: %.1f ms\n", ms);
        else
            std::printf("open_extract_image: image absente de l'archive\n");
    }
    std::printf("save_dump_json: %.1f ms\n",
        median_ms([&] { return !project_serializer::to_json_text(*document).isEmpty(); }, stage_ok));
    std::printf("save_flush: %.1f ms\n", median_ms([&] { return flush_file_to_disk(out_path); }, stage_ok));
}

// The autosave's tick on a project of 3000 marks of every kind over the sample's photo: the time
// the interface thread spends in the tick and in what follows the write, against a frame, and
// the whole write done on the interface thread as it was before, for comparison.
void measure_autosave_tick(const QString &photo)
{
    constexpr double FRAME_MS = 16.0;
    ProjectManager pm;
    if (!pm.owns_autosave()) {
        std::printf("autosave: pas d'emplacement d'autosave, mesure sautée\n");
        return;
    }
    pm.set_current_image_path(photo);
    pm.set_annotations(make_bench_marks(3000, QSizeF(4000, 3000)));
    AutosaveManager autosave(&pm);
    std::vector<double> blocks, writes, synchronous;
    for (int run = 0; run <= RUNS; ++run) {
        autosave.mark_dirty();
        QElapsedTimer timer;
        timer.start();
        autosave._trigger_autosave();
        const double tick_ms = double(timer.nsecsElapsed()) / 1e6;
        QElapsedTimer writing;
        writing.start();
        while (pm._autosave_write.isRunning())
            QThread::msleep(1);
        const double write_ms = double(writing.nsecsElapsed()) / 1e6;
        timer.start();
        pm.wait_for_autosave_write();
        const double end_ms = double(timer.nsecsElapsed()) / 1e6;
        // The first tick also copies the photo beside the autosave, once for the session.
        if (run == 0) {
            std::printf("autosave_first_tick_with_photo_copy: %.1f ms\n", tick_ms);
            continue;
        }
        blocks.push_back(std::max(tick_ms, end_ms));
        writes.push_back(write_ms);
        timer.start();
        pm.perform_autosave();
        synchronous.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    std::printf("autosave_tick_ui_block_3000: %.1f ms\n", median(blocks));
    std::printf("autosave_write_on_worker_3000: %.1f ms\n", median(writes));
    std::printf("autosave_all_on_ui_thread_3000: %.1f ms\n", median(synchronous));
    std::printf("ratio autosave_ui_block_3000_vs_frame: %.2f (goal <= 3)\n", median(blocks) / FRAME_MS);
    pm.clear_autosave_file();
}

int run_bench(int argc, char **argv);

} // namespace

int main(int argc, char **argv)
{
    // Whatever the file holds, the program ends with a message and a status, never with an
    // uncaught exception.
    try {
        return run_bench(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Erreur inattendue : %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Erreur inattendue\n");
    }
    return 1;
}

namespace {

int run_bench(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // The manager's per-user folders go to a scratch folder, never the user's own.
    qputenv("APPDATA", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QUORVIN_TESTING"))
        qputenv("QUORVIN_TESTING", "true");
    QApplication app(argc, argv);
    // No dialog may wait for a user: every question answers its escape button.
    ScriptedMessageBoxProvider no_user;
    ScopedMessageBoxProvider scope(no_user);

    QTemporaryDir scratch;
    QString in_path;
    QString out_path;
    if (argc == 3) {
        in_path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
        out_path = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    } else if (argc == 1) {
        in_path = scratch.filePath(QStringLiteral("sample.qvproj"));
        out_path = scratch.filePath(QStringLiteral("sample_out.qvproj"));
        if (!make_sample(scratch.path(), in_path)) {
            std::fprintf(stderr, "Impossible de créer le projet d'exemple\n");
            return 1;
        }
    } else {
        std::fprintf(stderr, "Usage : %s [ENTRÉE SORTIE]\n", argv[0]);
        return 2;
    }

    const QString kind = project_document::detect_project_type(in_path);
    std::printf("input: %s (%.1f MB, %s)\n", qPrintable(in_path), double(QFileInfo(in_path).size()) / 1048576.0,
        qPrintable(kind));
    ProjectManager pm;
    QObject::connect(pm.project_signals, &ProjectSignals::request_error_display,
        [](const UserError &error, const QString &, const QString &title) {
            std::printf(
                "rapport: %s: %s\n", qPrintable(title), qPrintable(QString(error.message).replace('\n', " / ")));
        });
    QObject::connect(pm.project_signals, &ProjectSignals::toast_warning,
        [](const QString &text) { std::printf("avertissement: %s\n", qPrintable(text)); });

    const QString members = scratch.filePath(QStringLiteral("members"));
    QDir().mkpath(members);
    const QString zipped = scratch.filePath(QStringLiteral("by_zip.zip"));
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    const bool compare = !zip.isEmpty() && !unzip.isEmpty();

    // Each run times the four operations one after the other, so a busy machine slows
    // both sides of a ratio alike.
    std::vector<double> open_times, save_times, unzip_times, zip_times;
    const auto timed = [](const std::function<bool()> &run, std::vector<double> &times) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        return ok;
    };
    for (int run = 0; run < RUNS; ++run) {
        if (!timed([&] { return pm.validate_and_open_project(in_path); }, open_times)) {
            std::printf("Fichier refusé : %s\n", qPrintable(QDir::toNativeSeparators(in_path)));
            return 1;
        }
        if (!timed([&] { return pm.perform_save(out_path); }, save_times)) {
            std::printf("Échec de la sauvegarde : %s\n", qPrintable(QDir::toNativeSeparators(out_path)));
            return 1;
        }
        if (!compare)
            continue;
        const bool tools_ok
            = timed(
                  [&] {
                      return run_tool(unzip,
                          { QStringLiteral("-q"), QStringLiteral("-o"), out_path, QStringLiteral("-d"), members },
                          members);
                  },
                  unzip_times)
            && timed(
                [&] {
                    QFile::remove(zipped);
                    return run_tool(zip,
                        QStringList { QStringLiteral("-6"), QStringLiteral("-q"), QStringLiteral("-X"), zipped }
                            + QDir(members).entryList(QDir::Files),
                        members);
                },
                zip_times);
        if (!tools_ok) {
            std::printf("zip/unzip en échec\n");
            return 1;
        }
    }
    const auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    const double open_ms = median(open_times);
    const double save_ms = median(save_times);
    std::printf("records: %zu annotations, %zu plan objects\n", pm.annotations().size(), pm.plan_objects().size());
    if (argc == 1)
        measure_autosave_tick(scratch.filePath(QStringLiteral("photo.jpg")));
    std::printf("open: %.1f ms\n", open_ms);
    std::printf("save: %.1f ms\n", save_ms);

    print_stages(kind, in_path, out_path, scratch.filePath(QStringLiteral("stage")));

    if (!compare) {
        std::printf("zip/unzip absents : pas de comparaison\n");
        return 0;
    }
    const double unzip_ms = median(unzip_times);
    const double zip_ms = median(zip_times);
    std::printf("unzip: %.1f ms\n", unzip_ms);
    std::printf("zip_6: %.1f ms\n", zip_ms);
    std::printf("ratio save_vs_zip: %.2f (goal <= 1.2)\n", save_ms / zip_ms);
    // unzip reads the archive written here; a legacy document is no archive to compare with.
    if (kind == QLatin1String("packaged") || kind == QLatin1String("zip"))
        std::printf("ratio open_vs_unzip: %.2f (goal <= 1.2)\n", open_ms / unzip_ms);
    else
        std::printf("open_vs_unzip: sans objet pour un fichier %s\n", qPrintable(kind));
    return 0;
}

} // namespace
