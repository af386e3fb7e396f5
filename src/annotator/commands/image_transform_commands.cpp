#include "annotator/commands/image_transform_commands.h"

#include "annotator/commands/item_command_support.h"

#include "annotator/view_manager.h"
#include "foundation/logger.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"
#include "shell/app_context.h"

#include <QTransform>

#include <cmath>

namespace image_transform {

namespace {

void map_points(PointList &points, const PointMap &map_point)
{
    for (QPointF &point : points)
        point = map_point(point);
}

// Exact sine and cosine for multiples of 90 degrees, so quarter turns move records by whole
// pixels and four of them give the very same positions back.
void exact_sin_cos(double degrees, double &sine, double &cosine)
{
    const double quarters = degrees / 90.0;
    if (std::abs(quarters - std::round(quarters)) < 1e-12) {
        const long long quarter = ((static_cast<long long>(std::llround(quarters)) % 4) + 4) % 4;
        static constexpr double sines[] = { 0.0, 1.0, 0.0, -1.0 };
        static constexpr double cosines[] = { 1.0, 0.0, -1.0, 0.0 };
        sine = sines[quarter];
        cosine = cosines[quarter];
        return;
    }
    const double radians = degrees * M_PI / 180.0;
    sine = std::sin(radians);
    cosine = std::cos(radians);
}

} // namespace

void map_record_geometry(AnnotationRecord &record, const PointMap &map_point, const AngleRule &map_angle)
{
    switch (record.kind()) {
    case AnnotationKind::Annotation: {
        auto &probe = static_cast<AnnotationModel &>(record);
        probe.start_pos = map_point(probe.start_pos);
        probe.end_pos = map_point(probe.end_pos);
        map_points(probe.end_positions, map_point);
        break;
    }
    case AnnotationKind::Zpso: {
        auto &box = static_cast<ZPSOModel &>(record);
        box.start_pos = map_point(box.start_pos);
        box.end_pos = map_point(box.end_pos);
        map_points(box.end_positions, map_point);
        box.position = box.start_pos;
        break;
    }
    case AnnotationKind::Text: {
        auto &text = static_cast<TextModel &>(record);
        text.position = map_point(text.position);
        text.angle = map_angle(text.angle);
        break;
    }
    case AnnotationKind::Plomb: {
        auto &letter = static_cast<PlombModel &>(record);
        letter.position = map_point(letter.position);
        letter.angle = map_angle(letter.angle);
        break;
    }
    case AnnotationKind::Logo: {
        auto &logo = static_cast<LogoModel &>(record);
        logo.position = map_point(logo.position);
        logo.angle = map_angle(logo.angle);
        break;
    }
    case AnnotationKind::Shape: {
        auto &shape = static_cast<ShapeModel &>(record);
        shape.position = map_point(shape.position);
        shape.angle = map_angle(shape.angle);
        break;
    }
    case AnnotationKind::Highlight:
        map_points(static_cast<HighlightModel &>(record).points, map_point);
        break;
    case AnnotationKind::Zone:
        map_points(static_cast<ZoneModel &>(record).points, map_point);
        break;
    case AnnotationKind::Group:
        for (const std::shared_ptr<AnnotationRecord> &member : static_cast<GroupModel &>(record).child_models) {
            if (member)
                map_record_geometry(*member, map_point, map_angle);
        }
        break;
    }
}

AnnotationList deep_copies(const AnnotationList &records)
{
    AnnotationList copies;
    copies.reserve(records.size());
    for (const std::shared_ptr<AnnotationRecord> &record : records) {
        if (record)
            copies.push_back(record->deep_copy());
    }
    return copies;
}

AnnotationList mapped_copies(const AnnotationList &records, const PointMap &map_point, const AngleRule &map_angle)
{
    AnnotationList copies = deep_copies(records);
    for (const std::shared_ptr<AnnotationRecord> &copy : copies)
        map_record_geometry(*copy, map_point, map_angle);
    return copies;
}

QPointF rotated_point(const QPointF &point, double degrees, QSize old_size, QSize new_size)
{
    double sine = 0.0;
    double cosine = 1.0;
    exact_sin_cos(degrees, sine, cosine);
    const double x = point.x() - old_size.width() / 2.0;
    const double y = point.y() - old_size.height() / 2.0;
    return { new_size.width() / 2.0 + x * cosine - y * sine, new_size.height() / 2.0 + x * sine + y * cosine };
}

QImage rotated_image(const QImage &image, double degrees)
{
    double sine = 0.0;
    double cosine = 1.0;
    exact_sin_cos(degrees, sine, cosine);
    // Built from the exact values: QTransform::rotate would leave a rounding residue on a
    // quarter turn and miss Qt's lossless quarter-turn path.
    const QTransform turn(cosine, sine, -sine, cosine, 0.0, 0.0);
    return image.transformed(turn, Qt::SmoothTransformation);
}

QRect kept_crop_rect(const QRectF &rect, QSize image_size)
{
    return rect.normalized().toRect().intersected(QRect(QPoint(0, 0), image_size));
}

} // namespace image_transform

WholeImageCommand::WholeImageCommand(AppContext *context)
    : context_(context)
{ }

void WholeImageCommand::execute()
{
    if (!context_ || !context_->background_image_item || !context_->view_manager)
        throw CommandRefused(QStringLiteral("pas d'image de fond à transformer"));
    // The unadjusted working image: the pixels shown carry the adjustments, which the view
    // applies again to whatever image it installs.
    QImage image = context_->project_manager->get_original_pil_image();
    if (image.isNull())
        throw CommandRefused(QStringLiteral("image de travail indisponible"));
    AnnotationList records = image_transform::deep_copies(context_->project_manager->annotations());

    Result result = transform(image, records);
    if (result.image.isNull())
        throw CommandRefused(QStringLiteral("transformation sans image résultante"));

    captured_image_ = std::move(image);
    captured_records_ = std::move(records);
    context_->view_manager->load_new_pil_image_into_project(result.image, std::move(result.records));
}

void WholeImageCommand::undo()
{
    if (captured_image_.isNull() || !context_ || !context_->view_manager)
        return;
    // Copies, so that later edits of the installed records never reach the captured ones.
    context_->view_manager->load_new_pil_image_into_project(
        captured_image_, image_transform::deep_copies(captured_records_));
}

RotateProjectCommand::RotateProjectCommand(AppContext *context, double angle)
    : WholeImageCommand(context)
    , angle_(angle)
{ }

WholeImageCommand::Result RotateProjectCommand::transform(const QImage &image, const AnnotationList &records) const
{
    Result result;
    result.image = image_transform::rotated_image(image, angle_);
    if (result.image.isNull())
        return result;
    const QSize old_size = image.size();
    const QSize new_size = result.image.size();
    const double angle = angle_;
    result.records = image_transform::mapped_copies(
        records,
        [=](const QPointF &point) { return image_transform::rotated_point(point, angle, old_size, new_size); },
        [=](double current) { return current + angle; });
    return result;
}

FlipProjectCommand::FlipProjectCommand(AppContext *context, const QString &mode)
    : WholeImageCommand(context)
    , mode_(mode)
{ }

WholeImageCommand::Result FlipProjectCommand::transform(const QImage &image, const AnnotationList &records) const
{
    const bool horizontal = mode_ == QStringLiteral("horizontal");
    Result result;
    result.image = image.mirrored(horizontal, !horizontal);
    const double width = image.width();
    const double height = image.height();
    if (horizontal) {
        result.records = image_transform::mapped_copies(
            records, [=](const QPointF &p) { return QPointF(width - p.x(), p.y()); },
            [](double angle) { return 180.0 - angle; });
    } else {
        result.records = image_transform::mapped_copies(
            records, [=](const QPointF &p) { return QPointF(p.x(), height - p.y()); },
            [](double angle) { return -angle; });
    }
    return result;
}

CropCommand::CropCommand(AppContext *context, const QRectF &rect)
    : WholeImageCommand(context)
    , rect_(rect)
{ }

WholeImageCommand::Result CropCommand::transform(const QImage &image, const AnnotationList &records) const
{
    Result result;
    const QRect kept = image_transform::kept_crop_rect(rect_, image.size());
    if (kept.isEmpty()) {
        logger().info(QStringLiteral("Rognage ignoré : la sélection ne contient aucune partie de l'image"));
        return result;
    }
    result.image = image.copy(kept);
    const QPointF corner = kept.topLeft();
    result.records = image_transform::mapped_copies(
        records, [=](const QPointF &p) { return p - corner; }, [](double angle) { return angle; });
    return result;
}

QStringList WholeImageCommand::touched_record_ids() const
{
    // Its undo puts back every record it captured.
    QStringList ids;
    for (const auto &record : captured_records_) {
        if (record)
            item_commands::append_referenced_ids(*record, ids);
    }
    return ids;
}
