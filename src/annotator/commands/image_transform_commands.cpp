#include "annotator/commands/image_transform_commands.h"

#include "annotator/commands/item_command_support.h"
#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/view_manager.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/platform_memory.h"
#include "foundation/stale_object_error.h"
#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/held_records.h"
#include "project/image_cache_manager.h"
#include "project/project_manager.h"
#include "project/record_links.h"

#include <QGraphicsItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>

namespace {

const QString &stale_image_message()
{
    static const QString message
        = QStringLiteral("L'image du projet n'est plus celle que la transformation a produite");
    return message;
}

} // namespace

// --- Shared ------------------------------------------------------------------------------------

WholeImageCommand::WholeImageCommand(const ItemCommandTarget &target)
    : target_(target)
{ }

QImage WholeImageCommand::image_to_transform() const
{
    if (!target_.view_manager || !target_.view_manager->background_item())
        throw CommandRefused(QStringLiteral("pas d'image de fond à transformer"));
    QImage image = target_.project->get_original_pil_image();
    if (image.isNull())
        throw CommandRefused(QStringLiteral("image de travail indisponible"));
    return image;
}

QImage WholeImageCommand::image_made() const
{
    if (!captured_ || !target_.view_manager)
        return {};
    QImage image = target_.project->get_original_pil_image();
    if (image.isNull() || image.size() != result_size_)
        throw StaleObjectError(stale_image_message());
    return image;
}

void WholeImageCommand::set_captured(QSize result_size)
{
    captured_ = true;
    result_size_ = result_size;
}

void WholeImageCommand::keep_file_relation()
{
    former_turn_ = target_.project->state.background_turn;
    former_redrawn_ = target_.project->state.background_redrawn;
}

void WholeImageCommand::restore_file_relation() const
{
    target_.project->state.background_turn = former_turn_;
    target_.project->state.background_redrawn = former_redrawn_;
}

void WholeImageCommand::note_picture_moved(const std::optional<PictureTurn> &turn) const
{
    ProjectState &state = target_.project->state;
    if (turn)
        state.background_turn = state.background_turn.then(*turn);
    else
        state.background_redrawn = true;
}

// --- Turns and mirrors -------------------------------------------------------------------------

void ImageOrientationCommand::execute()
{
    QImage image = image_to_transform();
    image_transform::GeometrySnapshot geometry(target_.project->annotations());
    const QSize old_size = image.size();
    const std::optional<image_transform::PixelPermutation> move = permutation();
    Pictures next;
    try {
        if (move) {
            const QSize new_size = move->apply_to_size(old_size);
            // The records and their items move while the pixels do.
            next = moved(std::move(image), *move, [&] { move_records(old_size, new_size); });
        } else {
            next.image = resampled_image(image);
            if (!next.image.isNull())
                move_records(old_size, next.image.size());
        }
        if (next.image.isNull())
            throw CommandRefused(QStringLiteral("transformation sans image résultante"));
    } catch (...) {
        put_back(geometry);
        throw;
    }
    geometry_ = std::move(geometry);
    former_image_ = move ? QImage() : std::move(image);
    set_captured(next.image.size());
    keep_file_relation();
    install(next);
    note_picture_moved(move ? picture_turn() : std::nullopt);
}

void ImageOrientationCommand::undo()
{
    QImage image = image_made();
    if (image.isNull())
        return;
    const image_transform::GeometrySnapshot turned(target_.project->annotations());
    Pictures former;
    if (const std::optional<image_transform::PixelPermutation> move = permutation()) {
        former = moved(std::move(image), move->inverse(), [&] { put_back(geometry_); });
    } else {
        former.image = former_image_;
        put_back(geometry_);
    }
    if (former.image.isNull()) {
        // No memory for the former pixels: everything stays as the edit left it.
        put_back(turned);
        throw CommandRefused(QStringLiteral("mémoire insuffisante pour retrouver l'image précédente"));
    }
    install(former);
    restore_file_relation();
}

QImage ImageOrientationCommand::resampled_image(const QImage &) const
{
    return {};
}

ImageOrientationCommand::Pictures ImageOrientationCommand::moved(
    QImage image, const image_transform::PixelPermutation &move, const std::function<void()> &meanwhile) const
{
    // Mapping fresh memory for a large picture costs about as much as filling it, so the
    // pictures being replaced lend theirs: the project's former working image and the former
    // picture shown, once nothing else holds them (else new memory is taken).
    ProjectManager &project = *target_.project;
    const ImageAdjustmentSettings adjustments = project.image_adjustment_settings();
    // Out of the cache: the image it was made from is being replaced for good. A picture too
    // large to be shown at once is made by the view's loader thread whatever is given here.
    std::optional<QPixmap> shown = ImageCacheManager::get_instance().take_adjusted_pixmap(image, adjustments);
    if (shown && (shown->size() != image.size() || qint64(image.width()) * image.height() > LAZY_LOAD_THRESHOLD))
        shown.reset();
    const QSize size = move.apply_to_size(image.size());
    Pictures pictures;

    if (shown && adjustments == ImageAdjustmentSettings() && shown->toImage().constBits() == image.constBits()) {
        // The picture shown is the working image itself (an opaque photo in 32-bit RGB): the
        // moved image serves as both, in memory taken with the large-picture allocation.
        shown.reset();
        pictures.image = move.apply(image, new_large_image(size, image.format()), meanwhile);
        if (!pictures.image.isNull())
            pictures.shown = QPixmap::fromImage(pictures.image);
        return pictures;
    }

    if (shown && adjustments == ImageAdjustmentSettings() && image.format() == QImage::Format_RGBA8888
        && shown->toImage().format() == QImage::Format_RGB32) {
        // A working image kept in RGBA, shown from a pixmap of its own: that pixmap is made again
        // from the moved image, so its former memory is free to take the moved image.
        QImage former_shown = shown->toImage();
        shown.reset();
        QGraphicsPixmapItem *background = target_.view_manager->background_item();
        if (background)
            background->setPixmap(QPixmap());
        // Should the move fail, the former picture's memory may already hold part of the moved
        // image: the background is shown again from the working image, unadjusted as it is.
        const auto show_former = [&] {
            if (background)
                background->setPixmap(QPixmap::fromImage(image));
        };
        try {
            pictures.image = move.apply(
                image, image_transform::reuse_memory(std::move(former_shown), size, image.format()), meanwhile);
        } catch (...) {
            show_former();
            throw;
        }
        if (pictures.image.isNull()) {
            show_former();
            return pictures;
        }
        project.set_original_pil_image_cache(pictures.image);
        QImage display = image_transform::opaque_rgb32(
            pictures.image, image_transform::reuse_memory(std::move(image), size, QImage::Format_RGB32));
        if (!display.isNull())
            pictures.shown = QPixmap::fromImage(std::move(display));
        return pictures;
    }

    pictures.image = move.apply(image, QImage(), meanwhile);
    if (pictures.image.isNull() || !shown)
        return pictures;
    // The picture shown carries the adjustments, which act on each pixel alone (the contrast's
    // mean does not depend on where pixels are): moving its pixels gives exactly the picture
    // the view would make from the moved image, without the adjustment pass. The former working
    // image's memory takes it once the project has let go of it.
    project.set_original_pil_image_cache(pictures.image);
    const QImage shown_image = shown->toImage();
    QImage moved_shown = move.apply(shown_image,
        image_transform::reuse_memory(std::move(image), move.apply_to_size(shown_image.size()), shown_image.format()));
    if (!moved_shown.isNull())
        pictures.shown = QPixmap::fromImage(std::move(moved_shown));
    return pictures;
}

void ImageOrientationCommand::move_records(QSize old_size, QSize new_size) const
{
    const image_transform::PointMap map_point = point_map(old_size, new_size);
    const image_transform::AngleRule map_angle = angle_rule();
    edit_every_record([&](const std::shared_ptr<AnnotationRecord> &record) {
        image_transform::map_record_geometry(*record, map_point, map_angle);
    });
}

void ImageOrientationCommand::put_back(const image_transform::GeometrySnapshot &geometry) const
{
    edit_every_record([&](const std::shared_ptr<AnnotationRecord> &record) { geometry.restore({ record }); });
}

void ImageOrientationCommand::edit_every_record(
    const std::function<void(const std::shared_ptr<AnnotationRecord> &)> &change) const
{
    // The selection goes as after a rebuild; the items stay and show their moved records.
    item_commands::select_only(target_.scene, {});
    RecordDocument &document = target_.project->document();
    RecordDocument::Batch batch(document);
    for (const QString &id : document.top_level_ids())
        document.edit_annotation(id, change);
}

void ImageOrientationCommand::install(const Pictures &pictures) const
{
    if (!pictures.shown.isNull()) {
        ImageCacheManager::get_instance().store_adjusted_pixmap(
            pictures.image, target_.project->image_adjustment_settings(), pictures.shown);
    }
    target_.view_manager->replace_background_keeping_items(pictures.image);
}

RotateProjectCommand::RotateProjectCommand(const ItemCommandTarget &target, double angle)
    : ImageOrientationCommand(target)
    , angle_(angle)
{ }

std::optional<PictureTurn> RotateProjectCommand::picture_turn() const
{
    const std::optional<int> quarters = image_transform::PixelPermutation::quarter_turns_of(angle_);
    if (!quarters)
        return std::nullopt;
    return PictureTurn::turn(*quarters);
}

std::optional<image_transform::PixelPermutation> RotateProjectCommand::permutation() const
{
    const std::optional<int> quarters = image_transform::PixelPermutation::quarter_turns_of(angle_);
    if (!quarters)
        return std::nullopt;
    return image_transform::PixelPermutation::turn(*quarters);
}

QImage RotateProjectCommand::resampled_image(const QImage &image) const
{
    return image_transform::rotated_image(image, angle_);
}

image_transform::PointMap RotateProjectCommand::point_map(QSize old_size, QSize new_size) const
{
    const double angle = angle_;
    return [=](const QPointF &point) { return image_transform::rotated_point(point, angle, old_size, new_size); };
}

image_transform::AngleRule RotateProjectCommand::angle_rule() const
{
    const double angle = angle_;
    return [=](double current) { return current + angle; };
}

FlipProjectCommand::FlipProjectCommand(const ItemCommandTarget &target, const QString &mode)
    : ImageOrientationCommand(target)
    , mode_(mode)
{ }

bool FlipProjectCommand::horizontal() const
{
    return mode_ == QStringLiteral("horizontal");
}

std::optional<PictureTurn> FlipProjectCommand::picture_turn() const
{
    return PictureTurn::mirror(horizontal());
}

std::optional<image_transform::PixelPermutation> FlipProjectCommand::permutation() const
{
    return image_transform::PixelPermutation::mirror(horizontal());
}

image_transform::PointMap FlipProjectCommand::point_map(QSize old_size, QSize) const
{
    const double width = old_size.width();
    const double height = old_size.height();
    if (horizontal())
        return [=](const QPointF &p) { return QPointF(width - p.x(), p.y()); };
    return [=](const QPointF &p) { return QPointF(p.x(), height - p.y()); };
}

image_transform::AngleRule FlipProjectCommand::angle_rule() const
{
    if (horizontal())
        return [](double angle) { return 180.0 - angle; };
    return [](double angle) { return -angle; };
}

// --- Crop --------------------------------------------------------------------------------------

CropCommand::CropCommand(const ItemCommandTarget &target, const QRectF &rect)
    : WholeImageCommand(target)
    , rect_(rect)
{ }

void CropCommand::execute()
{
    const QImage image = image_to_transform();
    const QRect kept = image_transform::kept_crop_rect(rect_, image.size());
    if (kept.isEmpty()) {
        logger().info(QStringLiteral("Rognage ignoré : la sélection ne contient aucune partie de l'image"));
        throw CommandRefused(QStringLiteral("sélection hors de l'image"));
    }
    const QImage cropped = image.copy(kept);
    if (cropped.isNull())
        throw CommandRefused(QStringLiteral("mémoire insuffisante pour rogner l'image"));

    AnnotationList records = image_transform::deep_copies(target_.project->annotations());
    const QSet<QString> outside = image_transform::marks_wholly_outside(target_.scene, records, QRectF(kept));
    AnnotationList inside;
    inside.reserve(records.size());
    // A group that goes takes its members along, and the links to them.
    QStringList gone;
    for (const std::shared_ptr<AnnotationRecord> &record : records) {
        if (outside.contains(annotation_record_id(*record)))
            gone << record_and_member_ids(*record);
        else
            inside.push_back(record);
    }
    const QPointF corner = kept.topLeft();
    AnnotationList shifted = image_transform::mapped_copies(
        inside, [=](const QPointF &p) { return p - corner; }, [](double angle) { return angle; });
    // On the new copies only: the captured ones keep their links for the undo. Boxes and probes
    // alike drop the links to what goes, and their made labels follow.
    {
        RecordDocument kept;
        kept.reset_annotations(shifted);
        record_links::cut_links(kept, QSet<QString>(gone.cbegin(), gone.cend()));
    }
    if (!outside.isEmpty())
        logger().info(QStringLiteral("Rognage : %1 annotation(s) hors de la zone retirée(s)").arg(outside.size()));

    margins_ = image_transform::CropMargins(image, kept);
    captured_records_ = std::move(records);
    set_captured(cropped.size());
    keep_file_relation();
    target_.view_manager->load_new_pil_image_into_project(cropped, std::move(shifted));
    note_picture_moved(std::nullopt);
}

void CropCommand::undo()
{
    const QImage image = image_made();
    if (image.isNull())
        return;
    const QImage whole = margins_.restore(image);
    if (whole.isNull())
        throw StaleObjectError(stale_image_message());
    // Copies, so that later edits of the installed records never reach the captured ones.
    target_.view_manager->load_new_pil_image_into_project(whole, image_transform::deep_copies(captured_records_));
    restore_file_relation();
}

QStringList CropCommand::touched_record_ids() const
{
    // Its undo puts back every record it captured.
    return item_commands::referenced_ids(captured_records_);
}
