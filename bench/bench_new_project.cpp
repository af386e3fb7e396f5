// Cost of a new project on a phone or camera photo, from the file chosen to the photo shown: the
// real new-project flow on a real main window (offscreen platform), against one plain decode of
// the same file in the same run. Input: a 6000 x 4000 (24 MP) photo-like JPEG made here.

#include "window_bench.h"

#include "project/image_cache_manager.h"

#include <QImageReader>

#include <cstdio>

namespace {

constexpr int PHOTO_WIDTH = 6000;
constexpr int PHOTO_HEIGHT = 4000;
constexpr int RUNS = 5;

} // namespace

int main(int argc, char **argv)
{
    WindowBench bench(argc, argv);
    const QString path = bench.write_photo(QStringLiteral("photo.jpg"), PHOTO_WIDTH, PHOTO_HEIGHT);
    if (path.isEmpty()) {
        std::fprintf(stderr, "cannot write the photo\n");
        return 1;
    }

    std::vector<double> flows;
    std::vector<double> decodes;
    for (int run = 0; run < RUNS; ++run) {
        // Nothing of the former run may serve this one.
        ImageCacheManager::get_instance().clear();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        const bool shown = bench.new_project_on(path);
        flows.push_back(timer.nsecsElapsed() / 1e6);
        if (!shown) {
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

    const double flow_ms = WindowBench::median(flows);
    const double decode_ms = WindowBench::median(decodes);
    std::printf("photo: %d x %d px JPEG\n", PHOTO_WIDTH, PHOTO_HEIGHT);
    std::printf("new_project_until_photo_shown: %.0f ms\n", flow_ms);
    std::printf("plain_decode: %.0f ms\n", decode_ms);
    std::printf("ratio new_project_photo_vs_decode: %.2f (goal <= 1.5)\n", flow_ms / std::max(decode_ms, 1e-3));
    return 0;
}
