/*
 * Resizes annotation records about a fixed centre and can put them back exactly. The constructor
 * takes deep copies of the records behind the items, and those copies stay unscaled for the
 * command's whole life. Executing first tries the scale on throwaway copies, then, for each
 * project record, writes the saved geometry back and scales it in place. Undoing does only the
 * write-back. The field lists in restore_geometry and scale_record therefore have to agree kind by
 * kind: a field scaled but not restored would stay scaled after an undo and be scaled again by a
 * redo.
 */
#include "annotator/commands/scale_command.h"

#include "annotator/commands/item_command_support.h"
#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "foundation/logger.h"
#include "foundation/stale_object_error.h"
#include "foundation/toast_notification.h"
#include "project/annotation_limits.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

#include <cmath>

namespace scale_command_detail {

// The centre itself never moves. With centre (10, 10) and factor 0.5, the point (14, 10) lies 4 to
// the right, keeps 2 of that and lands on (12, 10).
QPointF scaled_point(const QPointF &point, double factor, const QPointF &centre)
{
    return centre + (point - centre) * factor;
}

void scale_points(PointList &points, double factor, const QPointF &centre)
{
    for (QPointF &point : points)
        point = scaled_point(point, factor, centre);
}

// Cut toward zero; a size never drops to nothing, which no item can draw and no slider gives back.
int scaled_size(int size, double factor)
{
    // 15 at factor 0.5 gives 7.5 and is stored as 7; scaling 7 by 2 gives 14, not 15. That loss is
    // why undo writes saved values back instead of scaling by the inverse factor.
    const int scaled = static_cast<int>(std::trunc(size * factor));
    // The floor applies only to sizes that were positive: 1 at factor 0.4 cuts to 0 and is raised
    // to 1, while a stored 0 stays 0.
    return size > 0 ? std::max(scaled, 1) : scaled;
}

// Writes the geometric values of `saved` back into `record`, members matched by id.
void restore_geometry(AnnotationRecord &record, const AnnotationRecord &saved)
{
    // The casts below assume both records are of the same concrete type, so a mismatch leaves
    // `record` untouched.
    if (record.kind() != saved.kind())
        return;
    // Only geometry is copied. Other fields of the record keep their present values, so a step
    // does not roll back edits made to them elsewhere.
    switch (record.kind()) {
    case AnnotationKind::Annotation: {
        auto &target = static_cast<AnnotationModel &>(record);
        const auto &source = static_cast<const AnnotationModel &>(saved);
        target.start_pos = source.start_pos;
        target.end_pos = source.end_pos;
        target.end_positions = source.end_positions;
        target.box_size = source.box_size;
        break;
    }
    case AnnotationKind::Zpso: {
        auto &target = static_cast<ZPSOModel &>(record);
        const auto &source = static_cast<const ZPSOModel &>(saved);
        // Restored from its own saved value, not from start_pos: scaling overwrites it with
        // start_pos, and the two may have differed before.
        target.position = source.position;
        target.start_pos = source.start_pos;
        target.end_pos = source.end_pos;
        target.end_positions = source.end_positions;
        target.box_size = source.box_size;
        break;
    }
    case AnnotationKind::Text:
        static_cast<TextModel &>(record).position = static_cast<const TextModel &>(saved).position;
        static_cast<TextModel &>(record).font_size = static_cast<const TextModel &>(saved).font_size;
        break;
    case AnnotationKind::Plomb:
        static_cast<PlombModel &>(record).position = static_cast<const PlombModel &>(saved).position;
        static_cast<PlombModel &>(record).font_size = static_cast<const PlombModel &>(saved).font_size;
        break;
    case AnnotationKind::Logo:
        static_cast<LogoModel &>(record).position = static_cast<const LogoModel &>(saved).position;
        static_cast<LogoModel &>(record).width = static_cast<const LogoModel &>(saved).width;
        break;
    case AnnotationKind::Shape:
        static_cast<ShapeModel &>(record).position = static_cast<const ShapeModel &>(saved).position;
        static_cast<ShapeModel &>(record).size = static_cast<const ShapeModel &>(saved).size;
        break;
    case AnnotationKind::Highlight:
        static_cast<HighlightModel &>(record).points = static_cast<const HighlightModel &>(saved).points;
        break;
    case AnnotationKind::Zone:
        static_cast<ZoneModel &>(record).points = static_cast<const ZoneModel &>(saved).points;
        break;
    case AnnotationKind::Group: {
        auto &target = static_cast<GroupModel &>(record);
        const auto &source = static_cast<const GroupModel &>(saved);
        target.scale = source.scale;
        // Walks the members the group has now, whatever their order. One with no saved counterpart
        // keeps its geometry, and a nested group goes through the same matching one level down.
        for (const std::shared_ptr<AnnotationRecord> &member : target.child_models) {
            if (!member)
                continue;
            const QString id = annotation_record_id(*member);
            for (const std::shared_ptr<AnnotationRecord> &saved_member : source.child_models) {
                if (saved_member && annotation_record_id(*saved_member) == id) {
                    restore_geometry(*member, *saved_member);
                    break;
                }
            }
        }
        break;
    }
    }
}

} // namespace scale_command_detail

ScaleCommand::ScaleCommand(
    const ItemCommandTarget &target, const QList<QGraphicsItem *> &items, double factor, const QPointF &centre)
    : target_(target)
    , factor_(factor)
    , centre_(centre)
{
    for (const QGraphicsItem *item : items) {
        // Items without a record are skipped, so there may be fewer saved copies than items; if
        // none remain, execute refuses to run.
        if (const std::shared_ptr<AnnotationRecord> record = record_of_item(item))
            saved_.push_back(record->deep_copy());
    }
}

// Works on the record's current values and checks no limits, so calling it twice compounds the
// factor. Callers start from saved geometry and test the result themselves.
void ScaleCommand::scale_record(AnnotationRecord &record, double factor, const QPointF &centre)
{
    using namespace scale_command_detail;
    switch (record.kind()) {
    case AnnotationKind::Annotation: {
        auto &probe = static_cast<AnnotationModel &>(record);
        probe.start_pos = scaled_point(probe.start_pos, factor, centre);
        probe.end_pos = scaled_point(probe.end_pos, factor, centre);
        scale_points(probe.end_positions, factor, centre);
        probe.box_size = scaled_size(probe.box_size, factor);
        break;
    }
    case AnnotationKind::Zpso: {
        auto &box = static_cast<ZPSOModel &>(record);
        box.start_pos = scaled_point(box.start_pos, factor, centre);
        box.end_pos = scaled_point(box.end_pos, factor, centre);
        scale_points(box.end_positions, factor, centre);
        // The box's position is its anchor, and follows it.
        box.position = box.start_pos;
        box.box_size = scaled_size(box.box_size, factor);
        break;
    }
    case AnnotationKind::Text: {
        auto &text = static_cast<TextModel &>(record);
        text.position = scaled_point(text.position, factor, centre);
        text.font_size = scaled_size(text.font_size, factor);
        break;
    }
    case AnnotationKind::Plomb: {
        auto &letter = static_cast<PlombModel &>(record);
        letter.position = scaled_point(letter.position, factor, centre);
        letter.font_size = scaled_size(letter.font_size, factor);
        break;
    }
    case AnnotationKind::Logo: {
        auto &logo = static_cast<LogoModel &>(record);
        logo.position = scaled_point(logo.position, factor, centre);
        logo.width = scaled_size(logo.width, factor);
        break;
    }
    case AnnotationKind::Shape: {
        auto &shape = static_cast<ShapeModel &>(record);
        shape.position = scaled_point(shape.position, factor, centre);
        shape.size = scaled_size(shape.size, factor);
        break;
    }
    case AnnotationKind::Highlight:
        scale_points(static_cast<HighlightModel &>(record).points, factor, centre);
        break;
    case AnnotationKind::Zone:
        scale_points(static_cast<ZoneModel &>(record).points, factor, centre);
        break;
    case AnnotationKind::Group: {
        auto &group = static_cast<GroupModel &>(record);
        // A group at scale 1.5 scaled by 2 ends at 3. Its members are scaled about the same
        // centre, not the group's own position, which keeps the layout between them in proportion.
        group.scale *= factor;
        for (const std::shared_ptr<AnnotationRecord> &member : group.child_models) {
            if (member)
                scale_record(*member, factor, centre);
        }
        break;
    }
    }
}

// All refusals come before the first edit: missing project or records, then the limits of every
// record. Checking limits inside the editing loop could leave some records scaled and others not.
void ScaleCommand::execute()
{
    if (!target_.project || saved_.empty())
        throw CommandRefused(QStringLiteral("aucun élément à mettre à l'échelle"));
    ProjectManager &project = *target_.project;
    item_commands::require_project_records(project, record_ids(), QStringLiteral("ScaleCommand"));
    // A scale that would take a record beyond what it may hold is refused whole.
    for (const std::shared_ptr<AnnotationRecord> &saved : saved_) {
        // The trial needs its own copy, since redo and undo both read `saved` as the unscaled
        // state.
        const std::shared_ptr<AnnotationRecord> scaled = saved->deep_copy();
        scale_record(*scaled, factor_, centre_);
        if (const std::optional<QString> why = annotation_limits::limit_violation(*scaled)) {
            const QString message = QStringLiteral("Mise à l'échelle refusée\u00a0: %1").arg(*why);
            logger().warning(message);
            // The toast is optional, but the refusal is logged and thrown either way.
            if (target_.toasts)
                target_.toasts->show_warning(message, target_.window);
            throw CommandRefused(message);
        }
    }
    RecordDocument::Batch batch(project.document());
    for (const std::shared_ptr<AnnotationRecord> &saved : saved_) {
        const QString id = annotation_record_id(*saved);
        // Scaling starts from the saved values, so a redo after an undo lands on the same result.
        project.document().edit_annotation(id, [&](const std::shared_ptr<AnnotationRecord> &record) {
            // Restoring first also makes a record saved twice come out scaled once: a size of 20
            // at factor 0.5 returns to 20 before the second pass and ends at 10, not 5.
            scale_command_detail::restore_geometry(*record, *saved);
            scale_record(*record, factor_, centre_);
        });
    }
}

// No limit check is needed here, because the values written back are ones the records already
// held. Without a project it returns quietly, where execute throws.
void ScaleCommand::undo()
{
    if (!target_.project)
        return;
    ProjectManager &project = *target_.project;
    item_commands::require_project_records(project, record_ids(), QStringLiteral("ScaleCommand"));
    RecordDocument::Batch batch(project.document());
    for (const std::shared_ptr<AnnotationRecord> &saved : saved_) {
        const QString id = annotation_record_id(*saved);
        project.document().edit_annotation(id, [&](const std::shared_ptr<AnnotationRecord> &record) {
            scale_command_detail::restore_geometry(*record, *saved);
        });
    }
}

// One id per saved record, in saved order. Members of a group are not listed separately; they are
// reached through their group.
QStringList ScaleCommand::record_ids() const
{
    QStringList ids;
    for (const auto &record : saved_)
        ids << annotation_record_id(*record);
    return ids;
}

// Answered from the saved copies, not the project, so the result is the same before and after each
// execute or undo.
QStringList ScaleCommand::touched_record_ids() const
{
    return item_commands::referenced_ids(saved_);
}
