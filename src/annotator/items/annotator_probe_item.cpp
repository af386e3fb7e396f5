/*
 * Shows a sample or probe record as a box with arrows, and finds such a record by its id. The item
 * sits at start_pos and the arrow tips are taken relative to it; box and tips make up geometry_,
 * on which bounds, hit testing and painting rest. update_from_model() rebuilds that geometry
 * unless the mark has merely moved, while colour, number and line style are read from the record
 * at each paint.
 */
#include "annotator/items/annotator_probe_item.h"

#include "project/annotation_models.h"
#include "project/mark_layout.h"
#include "project/project_manager.h"

#include <QPainter>

namespace probe_item_detail {

// The first sample or probe with this id, in list order, members of groups included (a group
// is searched where it stands in the list).
const AnnotationModel *find_probe_record(const AnnotationList &records, const QString &id)
{
    for (const auto &record : records) {
        if (!record)
            continue;
        if (record->kind() == AnnotationKind::Annotation) {
            // The kind tested above is what makes the static_cast valid. The pointer returned is
            // borrowed and lasts only as long as the record.
            const auto &probe = static_cast<const AnnotationModel &>(*record);
            if (probe.id == id)
                return &probe;
        } else if (record->kind() == AnnotationKind::Group) {
            // A group without a match must not end the search, so the result is returned only when
            // found and the loop goes on otherwise.
            if (const AnnotationModel *found
                = find_probe_record(static_cast<const GroupModel &>(*record).child_models, id))
                return found;
        }
    }
    return nullptr;
}

// The same, through the document's index of every record at any depth.
const AnnotationModel *find_probe_record(const ProjectManager &project, const QString &id)
{
    // The local share ends on return, so the caller's pointer stays valid only while something
    // else, such as the document, holds the record.
    const std::shared_ptr<AnnotationRecord> found = project.document().find(id);
    if (found && found->kind() == AnnotationKind::Annotation)
        return static_cast<const AnnotationModel *>(found.get());
    return nullptr;
}

} // namespace probe_item_detail

AnnotationItem::AnnotationItem(
    std::shared_ptr<AnnotationRecord> record, ProjectManager *project_manager, QGraphicsItem *parent)
    : BaseAnnotationItem(std::move(record), parent)
    , pm(project_manager)
{
    // The item's place follows start_pos; a drag by Qt itself would shift the item and leave the
    // record behind.
    setFlag(ItemIsMovable, false);
    set_drop_shadow(MARK_DROP_SHADOW);
    update_from_model();
}

const AnnotationModel &AnnotationItem::record() const
{
    return typed_model<AnnotationModel>();
}

const AnnotationModel *AnnotationItem::find_linked_record(const AnnotationList &records, const QString &id)
{
    return probe_item_detail::find_probe_record(records, id);
}

const AnnotationModel *AnnotationItem::find_linked_record(const ProjectManager &project, const QString &id)
{
    return probe_item_detail::find_probe_record(project, id);
}

void AnnotationItem::update_from_model()
{
    const AnnotationModel &probe = record();
    QList<QPointF> tips = arrow_tips();
    // The tips are compared separately because the end fields are left out of the first test.
    // Moving start (10, 10) and tip (40, 50) together by (5, 10) keeps the relative tip at (30,
    // 40), so setPos() is enough; dragging one tip alone changes it and forces a rebuild.
    if (draws_as_before({ "start_pos", "end_pos", "end_positions" }) && geometry_.has_tips(tips)) {
        // Moved only: the figure, its bounds and the pictures hold.
        setPos(probe.start_pos);
        return;
    }
    setPos(probe.start_pos);
    geometry_ = build_geometry(std::move(tips));
    hold_bounds();
    note_look_taken();
    update();
}

QList<QPointF> AnnotationItem::arrow_tips() const
{
    const AnnotationModel &probe = record();
    QList<QPointF> tips;
    // end_pos counts only while end_positions is empty; otherwise the list alone gives the arrows.
    if (probe.end_positions.empty()) {
        tips << probe.end_pos - probe.start_pos;
    } else {
        for (const QPointF &tip : probe.end_positions)
            tips << tip - probe.start_pos;
    }
    return tips;
}

ProbeMarkGeometry AnnotationItem::build_geometry(QList<QPointF> tips) const
{
    const AnnotationModel &probe = record();
    return ProbeMarkGeometry(mark_layout::box_of(probe), std::move(tips), probe.box_size, probe.line_width);
}

std::optional<HandleType> AnnotationItem::get_handle_at(const QPointF &scene_point)
{
    // The geometry has its origin at start_pos, so the scene point is brought into the item's
    // frame first.
    return geometry_.handle_noting_arrow(mapFromScene(scene_point), _selected_arrow_index);
}

QRectF AnnotationItem::bounds_of_look() const
{
    return geometry_.bounding_rect();
}

QPainterPath AnnotationItem::shape() const
{
    return geometry_.shape();
}

void AnnotationItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paint_item(
        painter, [this](QPainter *target) { draw_mark(target); },
        [this](QPainter *target) {
            // The saved state keeps the selection's painter settings from reaching whatever is
            // painted next.
            target->save();
            target->setRenderHint(QPainter::Antialiasing, true);
            geometry_.paint_selection(target);
            target->restore();
        });
}

void AnnotationItem::draw_mark(QPainter *painter) const
{
    const AnnotationModel &probe = record();
    const QColor color(probe.color_hex);
    painter->setRenderHint(QPainter::Antialiasing, true);
    geometry_.paint_box(painter, color, probe.has_box_background, probe.number, probe.font_family);
    // Painted after the box, so that the arrows lie on top where the two overlap.
    geometry_.paint_arrows(painter, { color, probe.line_style, probe.arrowhead_style });
}
