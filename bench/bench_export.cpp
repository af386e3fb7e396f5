// Cost of the PNG export of a busy photo: the render at the two qualities, then the PNG
// writing of the export worker against ImageMagick's convert writing the same raster, in
// time and in file size. Input: a 2000 x 1500 photo-like background and 500 annotations.

#include "foundation/qt_safety.h"
#include "project/export_image_worker.h"
#include "project/export_service.h"
#include "project/project_manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int BACKGROUND_WIDTH = 2000;
constexpr int BACKGROUND_HEIGHT = 1500;
constexpr int ANNOTATION_COUNT = 500;
constexpr int ENCODE_RUNS = 3;

// Smooth light and shade with fine grain, as a photo of a wall or floor has.
QImage make_photo()
{
    QImage image(BACKGROUND_WIDTH, BACKGROUND_HEIGHT, QImage::Format_RGBA8888);
    std::mt19937 random(7);
    std::normal_distribution<double> grain(0.0, 3.0);
    for (int y = 0; y < image.height(); ++y) {
        uchar *pixel = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, pixel += 4) {
            const double shade
                = 120.0 + 60.0 * std::sin(x / 170.0) * std::cos(y / 230.0) + 20.0 * std::sin((x + y) / 37.0);
            const double tint = (x / double(image.width())) * 30.0;
            pixel[0] = uchar(std::clamp(shade + tint + grain(random), 0.0, 255.0));
            pixel[1] = uchar(std::clamp(shade + grain(random), 0.0, 255.0));
            pixel[2] = uchar(std::clamp(shade - tint + grain(random), 0.0, 255.0));
            pixel[3] = 255;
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds of one run of the program, or a negative value when it failed.
double run_seconds(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s a échoué : %s\n", qPrintable(program), process.readAllStandardError().constData());
        return -1.0;
    }
    return timer.nsecsElapsed() / 1e9;
}

struct Figures
{
    double encode_s = 0.0;
    qint64 size = 0;
    double convert_s = -1.0;
    qint64 convert_size = 0;
};

Figures measure(ExportService &service, QGraphicsScene &scene,
    const GraphicsItemPointer<QGraphicsPixmapItem> &background, ProjectManager &pm, int factor, const QString &folder,
    const QString &convert)
{
    QElapsedTimer timer;
    timer.start();
    const QImage picture = service.create_final_image_for_export(&scene, background, {}, &pm, factor);
    const double render_s = timer.nsecsElapsed() / 1e9;
    std::printf("factor_%d_picture: %dx%d px\n", factor, picture.width(), picture.height());
    std::printf("factor_%d_render: %.3f s\n", factor, render_s);

    Figures figures;
    const QString ours = QStringLiteral("%1/export_%2.png").arg(folder).arg(factor);
    std::vector<double> encode;
    for (int run = 0; run < ENCODE_RUNS; ++run) {
        timer.restart();
        const QString error = ExportImageWorker::write_png(picture, ours);
        encode.push_back(timer.nsecsElapsed() / 1e9);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return figures;
        }
    }
    figures.encode_s = median(encode);
    figures.size = QFileInfo(ours).size();
    std::printf("factor_%d_encode: %.3f s\n", factor, figures.encode_s);
    std::printf("factor_%d_file_size: %.2f MB\n", factor, figures.size / 1048576.0);
    if (qEnvironmentVariableIsSet("BENCH_EXPORT_SWEEP")) {
        // How the zlib level trades time for size on this raster (for choosing the level).
        for (int level : { 1, 3, 4, 5, 6 }) {
            timer.restart();
            ExportImageWorker::write_png(picture, ours, level);
            std::printf("factor_%d_level_%d: %.3f s %.2f MB\n", factor, level, timer.nsecsElapsed() / 1e9,
                QFileInfo(ours).size() / 1048576.0);
        }
    }

    if (convert.isEmpty())
        return figures;
    // The same raster as raw RGB; convert's reading of it is timed apart and taken off.
    const QString raw = QStringLiteral("%1/raster_%2.rgb").arg(folder).arg(factor);
    {
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly))
            return figures;
        for (int y = 0; y < picture.height(); ++y)
            file.write(reinterpret_cast<const char *>(picture.constScanLine(y)), qint64(picture.width()) * 3);
    }
    const QString theirs = QStringLiteral("%1/convert_%2.png").arg(folder).arg(factor);
    const QStringList input { QStringLiteral("-size"),
        QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height()), QStringLiteral("-depth"),
        QStringLiteral("8"), QStringLiteral("rgb:") + raw };
    std::vector<double> read_only;
    std::vector<double> write_png;
    for (int run = 0; run < ENCODE_RUNS; ++run) {
        read_only.push_back(run_seconds(convert, input + QStringList { QStringLiteral("null:") }));
        write_png.push_back(run_seconds(convert, input + QStringList { QStringLiteral("png24:") + theirs }));
    }
    if (*std::min_element(read_only.begin(), read_only.end()) < 0
        || *std::min_element(write_png.begin(), write_png.end()) < 0)
        return figures;
    figures.convert_s = std::max(1e-6, median(write_png) - median(read_only));
    figures.convert_size = QFileInfo(theirs).size();
    std::printf("factor_%d_convert_read: %.3f s\n", factor, median(read_only));
    std::printf("factor_%d_convert_encode: %.3f s\n", factor, figures.convert_s);
    std::printf("factor_%d_convert_file_size: %.2f MB\n", factor, figures.convert_size / 1048576.0);
    QFile::remove(raw);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // The project manager makes its per-user folders: never the real user's.
    qputenv("APPDATA", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    qputenv("QUORVIN_TESTING", "true");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);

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

    QString convert = QStandardPaths::findExecutable(QStringLiteral("magick"));
    if (convert.isEmpty())
        convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        std::printf("convert: absent, comparison skipped\n");

    std::printf("background: %dx%d px, annotations: %d\n", BACKGROUND_WIDTH, BACKGROUND_HEIGHT, ANNOTATION_COUNT);
    std::printf("png_compression_level: %d\n", ExportImageWorker::PNG_COMPRESSION_LEVEL);
    const GraphicsItemPointer<QGraphicsPixmapItem> item(background);
    Figures last;
    for (int factor : { 3, 5 })
        last = measure(service, scene, item, pm, factor, home.path(), convert);

    if (last.convert_s > 0) {
        std::printf("ratio export_encode_vs_convert: %.2f (goal <= 1.0)\n", last.encode_s / last.convert_s);
        std::printf(
            "ratio export_size_vs_convert: %.2f (goal <= 1.1)\n", double(last.size) / double(last.convert_size));
    }
    return 0;
}
