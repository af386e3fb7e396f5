// Cost of a new project on a phone or camera photo, from the file chosen to the photo shown: the
// real new-project flow on a real main window (offscreen platform), against one plain decode of
// the same file in the same run. Input: a 6000 x 4000 (24 MP) photo-like JPEG made here.

#include "foundation/message_box_provider.h"
#include "project/image_cache_manager.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int PHOTO_WIDTH = 6000;
constexpr int PHOTO_HEIGHT = 4000;
constexpr int RUNS = 5;

QImage make_photo()
{
    QImage image(PHOTO_WIDTH, PHOTO_HEIGHT, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int texture = ((x * 7 + y * 13) ^ (x * y)) & 15;
            line[x] = qRgb((x * 255 / PHOTO_WIDTH + texture) & 255, (y * 255 / PHOTO_HEIGHT + texture) & 255,
                ((x + y) * 255 / (PHOTO_WIDTH + PHOTO_HEIGHT) + 2 * texture) & 255);
        }
    }
    return image;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORVIN_TESTING", "true");
    qputenv("APPDATA", QFile::encodeName(home.filePath(QStringLiteral("appdata"))));
    qputenv("HOME", QFile::encodeName(home.filePath(QStringLiteral("home"))));
    QApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(2);

    const QString path = home.filePath(QStringLiteral("photo.jpg"));
    {
        QImageWriter writer(path, "jpeg");
        writer.setQuality(90);
        if (!writer.write(make_photo())) {
            std::fprintf(stderr, "cannot write the photo\n");
            return 1;
        }
    }

    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    AppContext &context = *window.context;
    ProjectManager &pm = *context.project_manager;

    std::vector<double> flows;
    std::vector<double> decodes;
    for (int run = 0; run < RUNS; ++run) {
        // Nothing of the former run may serve this one.
        ImageCacheManager::get_instance().clear();
        QCoreApplication::processEvents();
        boxes.answer_file(path);
        QElapsedTimer timer;
        timer.start();
        pm.new_project();
        while (!context.background_image_item && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        flows.push_back(timer.nsecsElapsed() / 1e6);
        if (!context.background_image_item) {
            std::fprintf(stderr, "the photo was not shown\n");
            return 1;
        }
        QCoreApplication::processEvents();

        timer.start();
        QImageReader reader(path);
        const QImage decoded = reader.read();
        decodes.push_back(timer.nsecsElapsed() / 1e6);
        if (decoded.isNull()) {
            std::fprintf(stderr, "cannot decode the photo\n");
            return 1;
        }
    }

    const double flow_ms = median(flows);
    const double decode_ms = median(decodes);
    std::printf("photo: %d x %d px JPEG\n", PHOTO_WIDTH, PHOTO_HEIGHT);
    std::printf("new_project_until_photo_shown: %.0f ms\n", flow_ms);
    std::printf("plain_decode: %.0f ms\n", decode_ms);
    std::printf("ratio new_project_photo_vs_decode: %.2f (goal <= 1.5)\n", flow_ms / std::max(decode_ms, 1e-3));
    return 0;
}
