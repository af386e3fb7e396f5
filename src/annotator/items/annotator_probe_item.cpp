#include "annotator/items/annotator_probe_item.h"

#include "project/annotation_models.h"
#include "project/project_manager.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

namespace probe_item_detail {

constexpr double SHADOW_BLUR_RADIUS = 8.0;
constexpr QColor SHADOW_COLOR { 0, 0, 0, 100 };
constexpr QPointF SHADOW_OFFSET { 2.0, 2.0 };

// The first sample or probe with this id, in list order, members of groups included (a group
// is searched where it stands in the list).
const AnnotationModel *find_probe_record(const AnnotationList &records, const QString &id)
{
    for (const auto &record : records) {
        if (!record)
            continue;
        if (record->kind() == AnnotationKind::Annotation) {
            const auto &probe = static_cast<const AnnotationModel &>(*record);
            if (probe.id == id)
                return &probe;
        } else if (record->kind() == AnnotationKind::Group) {
            if (const AnnotationModel *found
                = find_probe_record(static_cast<const GroupModel &>(*record).child_models, id))
                return found;
        }
    }
    return nullptr;
}

} // namespace probe_item_detail

AnnotationItem::AnnotationItem(
    std::shared_ptr<AnnotationRecord> record, ProjectManager *project_manager, QGraphicsItem *parent)
    : BaseAnnotationItem(std::move(record), parent)
    , pm(project_manager)
{
    setFlag(ItemIsMovable, false);
    auto *shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(probe_item_detail::SHADOW_BLUR_RADIUS);
    shadow->setColor(probe_item_detail::SHADOW_COLOR);
    shadow->setOffset(probe_item_detail::SHADOW_OFFSET);
    setGraphicsEffect(shadow);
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

QString AnnotationItem::color_from_linked_results(const QStringList &linked_ids, const AnnotationList &records)
{
    bool negative = false;
    for (const QString &id : linked_ids) {
        const AnnotationModel *sample = probe_item_detail::find_probe_record(records, id);
        if (!sample)
            continue;
        if (sample->result == QLatin1String("Positif"))
            return QString::fromLatin1(POSITIVE_COLOR);
        if (sample->result == QStringLiteral("Négatif"))
            negative = true;
    }
    return QString::fromLatin1(negative ? NEGATIVE_COLOR : NO_RESULT_COLOR);
}

void AnnotationItem::update_from_model()
{
    auto &probe = typed_model<AnnotationModel>();
    const bool is_probe = probe.probe_type == QLatin1String("sv") || probe.probe_type == QLatin1String("sd");
    if (is_probe && !probe.linked_probe_ids.isEmpty()) {
        // Without a project the links name nothing, which reads as "no result".
        probe.color_hex = color_from_linked_results(probe.linked_probe_ids, pm ? pm->annotations() : AnnotationList {});
    }
    prepareGeometryChange();
    setPos(probe.start_pos);
    geometry_ = build_geometry();
    update();
    fit_drop_shadow();
}

ProbeMarkGeometry AnnotationItem::build_geometry() const
{
    const AnnotationModel &probe = record();
    QList<QPointF> tips;
    if (probe.end_positions.empty()) {
        tips << probe.end_pos - probe.start_pos;
    } else {
        for (const QPointF &tip : probe.end_positions)
            tips << tip - probe.start_pos;
    }
    std::optional<QRectF> box;
    if (probe.show_number)
        box = ProbeMarkGeometry::box_for_label(probe.number, probe.font_family, probe.box_size);
    return ProbeMarkGeometry(box, tips, probe.box_size, probe.line_width);
}

std::optional<HandleType> AnnotationItem::get_handle_at(const QPointF &scene_point)
{
    return geometry_.handle_noting_arrow(mapFromScene(scene_point), _selected_arrow_index);
}

QRectF AnnotationItem::boundingRect() const
{
    return geometry_.bounding_rect();
}

QPainterPath AnnotationItem::shape() const
{
    return geometry_.shape();
}

void AnnotationItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const AnnotationModel &probe = record();
    const QColor color(probe.color_hex);
    painter->setRenderHint(QPainter::Antialiasing, true);
    geometry_.paint_box(painter, color, probe.has_box_background, probe.number, probe.font_family);
    geometry_.paint_arrows(painter, { color, probe.line_style, probe.arrowhead_style });
    if (isSelected())
        geometry_.paint_selection(painter);
}
