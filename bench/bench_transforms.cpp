// Cost of a quarter turn of the photo with its marks, as the user's "rotate right" runs it:
// the command through the annotation history (the turn of the working image and of the picture
// shown, the 2000 records moved in place and their items refreshed, the new background
// installed through the view manager; the temporary file is written on a worker) against the
// bare QImage::transformed of the same picture, both measured in this run. Also the undo, a
// mirror, the same turn with image adjustments on, and the pixel memory a history entry keeps
// (in MB, the goal's unit) for a turn, a mirror and a crop. Last, the size of the member a save
// stores for a 24 MP JPEG photo turned right then left, and turned right once, against the
// photo's file; the same for phone photos of 4000 x 3000 and 6024 x 4024 turned once, whose
// edges hold partial blocks; and the longest stretch the interface thread does not answer while
// such a turned photo is saved, against a frame of a 60 Hz display.
//
// Input is generated here: a 6000 x 4000 (24 MP) picture and 2000 records of four kinds, and the
// same picture as a JPEG file (quality 90); the phone photos likewise.

#include "interface_block.h"

#include "annotator/commands/image_transform_commands.h"
#include "annotator/transform_service.h"
#include "annotator/view_manager.h"
#include "foundation/unified_history_service.h"
#include "panels/image_adjustment_panel.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"
#include "project/project_saver.h"
#include "project/upright_jpeg.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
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

constexpr double BYTES_PER_MB = 1024.0 * 1024.0;

bool write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs the command through the annotation history and answers the pixel bytes its entry keeps.
double entry_megabytes(AppContext &context, std::unique_ptr<WholeImageCommand> command)
{
    WholeImageCommand *entry = command.get();
    context.unified_history_service_annotator->execute(std::move(command));
    const double megabytes = double(entry->kept_image_bytes()) / BYTES_PER_MB;
    context.view_manager->wait_for_temporary_images();
    context.unified_history_service_annotator->undo();
    context.view_manager->wait_for_temporary_images();
    return megabytes;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings, logs and autosave in a folder of the run's own: neither the user's work nor a
    // recovery question from an earlier run.
    QTemporaryDir home;
    qputenv("QUORVIN_TESTING", "true");
    qputenv("APPDATA", QFile::encodeName(home.filePath(QStringLiteral("appdata"))));
    qputenv("HOME", QFile::encodeName(home.filePath(QStringLiteral("home"))));
    QApplication app(argc, argv);
    // The pixel moves use at most three threads, this one included; the one writer of temporary
    // files runs between the timings.
    QThreadPool::globalInstance()->setMaxThreadCount(1);

    constexpr int WIDTH = 6000;
    constexpr int HEIGHT = 4000;
    constexpr int RECORDS = 2000;
    // Each run also waits for the temporary PNG files (about a second each), outside the timings.
    constexpr int RUNS = 7;
    constexpr int FLIP_RUNS = 3;
    constexpr int ADJUSTED_RUNS = 3;

    MainWindow window;
    AppContext &context = *window.context;
    const QImage photo = make_photo(WIDTH, HEIGHT);
    context.view_manager->load_new_pil_image_into_project(photo, make_records(RECORDS, WIDTH, HEIGHT));
    if (!context.background_image_item) {
        std::printf("error: no background installed\n");
        return 1;
    }
    context.view_manager->wait_for_temporary_images();

    std::vector<double> bare;
    std::vector<double> command;
    std::vector<double> undo;
    std::vector<double> flip;
    for (int run = 0; run < RUNS; ++run) {
        {
            // Released before the command: an image held here would be one more copy to keep.
            const QImage source = context.project_manager->get_original_pil_image();
            bare.push_back(milliseconds([&] {
                const QImage turned = source.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
                if (turned.isNull())
                    std::printf("error: null turn\n");
            }));
        }
        // The temporary files are written on a worker; each is finished outside the timings so
        // that it never competes with the next measurement.
        command.push_back(milliseconds([&] { context.transform_service->rotate(90); }));
        context.view_manager->wait_for_temporary_images();
        undo.push_back(milliseconds([&] { context.unified_history_service_annotator->undo(); }));
        context.view_manager->wait_for_temporary_images();
    }
    for (int run = 0; run < FLIP_RUNS; ++run) {
        flip.push_back(milliseconds([&] { context.transform_service->flip(QStringLiteral("horizontal")); }));
        context.view_manager->wait_for_temporary_images();
        context.unified_history_service_annotator->undo();
        context.view_manager->wait_for_temporary_images();
    }
    // The program keeps an opaque photo in 32-bit RGB: compared in the photo's own layout.
    if (context.project_manager->get_original_pil_image().convertToFormat(photo.format()) != photo)
        std::printf("error: undo did not give the photo back\n");

    // With adjustments on, the picture shown (adjusted) moves with the working image.
    const ImageAdjustmentSettings adjusted { 1.2, 1.1, false };
    window.image_adj_panel->set_values(adjusted);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (context.project_manager->image_adjustment_settings() != adjusted && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::vector<double> adjusted_command;
    for (int run = 0; run < ADJUSTED_RUNS; ++run) {
        adjusted_command.push_back(milliseconds([&] { context.transform_service->rotate(90); }));
        context.view_manager->wait_for_temporary_images();
        context.unified_history_service_annotator->undo();
        context.view_manager->wait_for_temporary_images();
    }
    window.image_adj_panel->set_values(ImageAdjustmentSettings());
    while (context.project_manager->image_adjustment_settings() != ImageAdjustmentSettings()
        && Clock::now() < deadline + std::chrono::seconds(5))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // What a turn no longer does: rebuilding the scene's 2000 items.
    const double rebuild_ms = milliseconds([&] { context.view_manager->rebuild_scene_from_models(); });

    const double turn_mb = entry_megabytes(context, std::make_unique<RotateProjectCommand>(&context, 90));
    const double flip_mb
        = entry_megabytes(context, std::make_unique<FlipProjectCommand>(&context, QStringLiteral("vertical")));
    const double crop_mb = entry_megabytes(
        context, std::make_unique<CropCommand>(&context, QRectF(WIDTH * 0.1, HEIGHT * 0.1, WIDTH * 0.8, HEIGHT * 0.8)));

    const double bare_ms = median(bare);
    const double command_ms = median(command);
    std::printf("transform_input: %d x %d px, %d records\n", WIDTH, HEIGHT, RECORDS);
    std::printf("transform_scene_rebuild_2000_records: %.1f ms\n", rebuild_ms);
    std::printf("transform_qimage_rotate_24mp: %.1f ms\n", bare_ms);
    std::printf("transform_rotate_command_24mp_2000_records: %.1f ms\n", command_ms);
    std::printf("transform_rotate_undo_24mp_2000_records: %.1f ms\n", median(undo));
    std::printf("transform_flip_command_24mp_2000_records: %.1f ms\n", median(flip));
    std::printf("transform_rotate_command_adjusted_24mp_2000_records: %.1f ms\n", median(adjusted_command));
    std::printf("transform_history_entry_image: %.1f MB\n", std::max(turn_mb, flip_mb));
    std::printf("transform_history_entry_image_turn: %.1f MB\n", turn_mb);
    std::printf("transform_history_entry_image_flip: %.1f MB\n", flip_mb);
    std::printf("transform_history_entry_image_crop_tenth_border: %.1f MB\n", crop_mb);
    std::printf("ratio transform_rotate_vs_qimage: %.2f (goal <= 1.5)\n", command_ms / bare_ms);
    std::printf("ratio transform_history_entry_image: %.2f (goal <= 1)\n", std::max(turn_mb, flip_mb));

    // A JPEG photo stays a JPEG through the turns: the member a save stores against the file.
    QTemporaryDir folder;
    const QString jpeg_path = QDir(folder.path()).filePath(QStringLiteral("photo.jpg"));
    {
        const QByteArray jpeg = upright_jpeg::encode(photo, 90, -1);
        QFile file(jpeg_path);
        if (jpeg.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
            std::printf("error: cannot write the JPEG photo\n");
            return 1;
        }
    }
    ProjectManager &pm = *context.project_manager;
    pm.cleanup_image_cache();
    pm.set_current_image_path(jpeg_path);
    context.view_manager->display_background_image(jpeg_path);
    const double file_bytes = double(QFileInfo(jpeg_path).size());
    const auto member_bytes = [&pm]() -> double {
        const std::optional<photo_member::Member> member = pm.background_member();
        return member ? double(member->bytes.size()) : -1.0;
    };
    context.transform_service->rotate(90);
    context.transform_service->rotate(-90);
    const double back_bytes = member_bytes();
    double turned_ms = 0;
    context.transform_service->rotate(90);
    double turned_bytes = 0;
    turned_ms = milliseconds([&] { turned_bytes = member_bytes(); });
    std::printf("turned_jpeg_file_24mp: %.1f MB\n", file_bytes / (1024 * 1024));
    std::printf("turned_jpeg_member_right_left_24mp: %.1f MB\n", back_bytes / (1024 * 1024));
    std::printf("turned_jpeg_member_right_24mp: %.1f MB\n", turned_bytes / (1024 * 1024));
    std::printf("turned_jpeg_member_right_making_24mp: %.1f ms\n", turned_ms);
    const double worst = (back_bytes < 0 || turned_bytes < 0) ? 99.0 : std::max(back_bytes, turned_bytes) / file_bytes;
    std::printf("ratio turned_jpeg_member_vs_file: %.2f (goal <= 1.1)\n", worst);

    // Phone photos turned once: their sides are no multiples of the 16-pixel blocks, so the
    // blocks cannot all move; the member is the picture encoded anew. The save of the first is
    // timed for the interface: the member is made while the save's dialog keeps painting.
    struct Phone
    {
        const char *tag;
        int width;
        int height;
    };
    double phone_ratio = 0;
    double save_block = 0;
    double member_block = 0;
    for (const Phone &phone : { Phone { "4000x3000", 4000, 3000 }, Phone { "6024x4024", 6024, 4024 } }) {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("phone_%1.jpg").arg(phone.tag));
        if (!write_bytes(path, upright_jpeg::encode(make_photo(phone.width, phone.height), 90, -1))) {
            std::printf("error: cannot write the phone photo\n");
            return 1;
        }
        pm.cleanup_image_cache();
        pm.set_current_image_path(path);
        context.view_manager->display_background_image(path);
        context.transform_service->rotate(90);
        context.view_manager->wait_for_temporary_images();
        const double file = double(QFileInfo(path).size());
        std::optional<photo_member::Member> member;
        const double making_ms = milliseconds([&] { member = pm.background_member(); });
        const double ratio = member ? double(member->bytes.size()) / file : 99.0;
        std::printf("turned_phone_jpeg_%s_file: %.2f MB, member %.2f MB (%s), made in %.1f ms\n", phone.tag,
            file / (1024 * 1024), member ? member->bytes.size() / (1024.0 * 1024) : -1.0,
            member ? qPrintable(photo_member::describe(*member)) : "none", making_ms);
        std::printf("turned_phone_jpeg_member_vs_file_%s: %.3f\n", phone.tag, ratio);
        if (phone.width == 4000) {
            phone_ratio = ratio;
            const QString saved = QDir(folder.path()).filePath(QStringLiteral("phone.qvproj"));
            member_block = longest_block_ms([&] {
                if (!project_saver::prepare_save_data(pm))
                    std::printf("error: the save's data could not be made\n");
            });
            pm.set_current_image_path(path);
            save_block = longest_block_ms([&] {
                if (!project_saver::perform_save(pm, saved))
                    std::printf("error: the turned photo could not be saved\n");
            });
        }
        context.unified_history_service_annotator->undo();
        context.view_manager->wait_for_temporary_images();
    }
    std::printf("ratio turned_phone_jpeg_member_vs_file: %.3f (goal <= 1.1)\n", phone_ratio);
    std::printf("turned_save_member_ui_block_4000x3000: %.1f ms\n", member_block);
    std::printf("turned_save_ui_block_4000x3000: %.1f ms\n", save_block);
    std::printf("frame_60hz: %.1f ms\n", FRAME_60HZ_MS);
    std::printf("ratio turned_save_ui_block_vs_frame: %.2f (goal <= 3)\n", save_block / FRAME_60HZ_MS);
    return 0;
}
