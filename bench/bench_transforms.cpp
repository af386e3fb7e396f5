// Cost of a quarter turn of the photo with its marks, as the user's "rotate right" runs it:
// the command through the annotation history (capture, turn, mapped copies of 2000 records,
// install through the view manager and scene rebuild; the temporary file is written on a worker) against the bare
// QImage::transformed of the same picture, both measured in this run. Also the undo, and the
// memory one history entry holds.
//
// Input is generated here: a 6000 x 4000 (24 MP) picture and 2000 records of every kind.

#include "annotator/commands/image_transform_commands.h"
#include "annotator/transform_service.h"
#include "annotator/view_manager.h"
#include "foundation/unified_history_service.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QImage>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QImage make_photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            const int texture = ((x * 7 + y * 13) ^ (x * y)) & 15;
            p[0] = uchar((x * 255 / width + texture) & 255);
            p[1] = uchar((y * 255 / height + texture) & 255);
            p[2] = uchar(((x + y) * 255 / (width + height) + 2 * texture) & 255);
            p[3] = 255;
        }
    }
    return image;
}

AnnotationList make_records(int count, int width, int height)
{
    AnnotationList records;
    for (int i = 0; i < count; ++i) {
        const QPointF at((i * 37) % width, (i * 53) % height);
        switch (i % 4) {
        case 0: {
            auto sample = std::make_shared<AnnotationModel>();
            sample->id = new_record_id();
            sample->probe_type = QStringLiteral("prelevement");
            sample->start_pos = at;
            sample->end_pos = at + QPointF(40, 40);
            sample->end_positions = { sample->end_pos, at + QPointF(-30, 50) };
            records.push_back(sample);
            break;
        }
        case 1: {
            auto text = std::make_shared<TextModel>();
            text->id = new_record_id();
            text->text = QStringLiteral("Texte %1").arg(i);
            text->position = at;
            records.push_back(text);
            break;
        }
        case 2: {
            auto zone = std::make_shared<ZoneModel>();
            zone->id = new_record_id();
            zone->points = { at, at + QPointF(100, 0), at + QPointF(100, 80), at + QPointF(0, 80) };
            records.push_back(zone);
            break;
        }
        default: {
            auto shape = std::make_shared<ShapeModel>();
            shape->id = new_record_id();
            shape->position = at;
            shape->size = 40;
            records.push_back(shape);
            break;
        }
        }
    }
    return records;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    constexpr int WIDTH = 6000;
    constexpr int HEIGHT = 4000;
    constexpr int RECORDS = 2000;
    constexpr int RUNS = 5;

    MainWindow window;
    AppContext &context = *window.context;
    const QImage photo = make_photo(WIDTH, HEIGHT);
    context.view_manager->load_new_pil_image_into_project(photo, make_records(RECORDS, WIDTH, HEIGHT));
    if (!context.background_image_item) {
        std::printf("error: no background installed\n");
        return 1;
    }

    std::vector<double> bare;
    std::vector<double> command;
    std::vector<double> undo;
    for (int run = 0; run < RUNS; ++run) {
        const QImage source = context.project_manager->get_original_pil_image();
        bare.push_back(milliseconds([&] {
            const QImage turned = source.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
            if (turned.isNull())
                std::printf("error: null turn\n");
        }));
        // The temporary files are written on a worker; each is finished outside the timings so
        // that it never competes with the next measurement.
        context.view_manager->wait_for_temporary_images();
        command.push_back(milliseconds([&] { context.transform_service->rotate(90); }));
        context.view_manager->wait_for_temporary_images();
        undo.push_back(milliseconds([&] { context.unified_history_service_annotator->undo(); }));
        context.view_manager->wait_for_temporary_images();
    }

    // Where the command's time goes: the records' mapped copies, the temporary file, the install.
    const QImage source = context.project_manager->get_original_pil_image();
    const QImage turned = image_transform::rotated_image(source, 90);
    const double copies_ms = milliseconds([&] {
        const AnnotationList copies = image_transform::mapped_copies(
            context.project_manager->annotations(), [](const QPointF &p) { return p + QPointF(1, 1); },
            [](double angle) { return angle + 90; });
    });
    const double png_ms = milliseconds([&] {
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QImageWriter(&sink, "png").write(turned);
    });
    const double install_ms = milliseconds([&] {
        context.view_manager->load_new_pil_image_into_project(
            turned, image_transform::deep_copies(context.project_manager->annotations()));
    });
    context.view_manager->wait_for_temporary_images();
    std::printf("transform_mapped_copies_2000_records: %.1f ms\n", copies_ms);
    std::printf("transform_temporary_png_24mp: %.1f ms\n", png_ms);
    std::printf("transform_install_24mp_2000_records: %.1f ms\n", install_ms);

    const double bare_ms = median(bare);
    const double command_ms = median(command);
    std::printf("transform_qimage_rotate_24mp: %.1f ms\n", bare_ms);
    std::printf("transform_rotate_command_24mp_2000_records: %.1f ms\n", command_ms);
    std::printf("transform_rotate_undo_24mp_2000_records: %.1f ms\n", median(undo));
    std::printf("transform_history_entry_image: %.1f MB\n", double(photo.sizeInBytes()) / (1024.0 * 1024.0));
    std::printf("transform_history_entry_image_10000x10000: %.1f MB\n", 10000.0 * 10000.0 * 4 / (1024.0 * 1024.0));
    std::printf("ratio transform_rotate_vs_qimage: %.2f (goal <= 1.5)\n", command_ms / bare_ms);
    return 0;
}
