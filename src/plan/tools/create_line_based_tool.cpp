/*
 * The press fixes a snapped start and puts a preview line in the scene, moves redraw its far end,
 * and the release turns both ends into a record for add_plan_record. A drag exists only while
 * start_pos_ and preview_line_ are both set; a move or release that misses either one does nothing
 * more. All three handlers take their ends from end_at, so the preview and the record follow the
 * same snapping.
 */
#include "plan/tools/create_line_based_tool.h"

#include "foundation/constants.h"
#include "foundation/logger.h"
#include "plan/plan_drawer_tab.h"
#include "plan/tools/plan_record_add.h"
#include "plan/tools/wall_snapping.h"
#include "project/record.h"
#include "project/record_conversions.h"
#include "project/record_schema.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPen>

#include <exception>

// The grid step is read once, here: a later change of the owner's grid_size does not reach this
// tool. A null owner or a step of zero or less gives PLAN_GRID_SIZE.
CreateLineBasedTool::CreateLineBasedTool(
    PlanDrawerTab *owner, const ToolServices &services, const RecordSchema *model_class, Ends ends)
    : BaseTool(owner, services)
    , plan_tab_(owner)
    , model_class_(model_class)
    , ends_(ends)
    , grid_size_(owner && owner->grid_size > 0 ? owner->grid_size : PLAN_GRID_SIZE)
{ }

CreateLineBasedTool::~CreateLineBasedTool()
{
    remove_preview();
}

void CreateLineBasedTool::activate()
{
    show_status_message(QString::fromUtf8(STATUS_TEXT));
}

void CreateLineBasedTool::deactivate()
{
    remove_preview();
    start_pos_.reset();
    walls_.forget();
    clear_status_message();
}

QPointF CreateLineBasedTool::get_snapped_pos(const QPointF &scene_point) const
{
    return snap_to_grid(scene_point, grid_size_);
}

QPointF CreateLineBasedTool::end_at(const QPointF &pointer, const std::optional<QPointF> &start)
{
    if (ends_ == Ends::Grid)
        return get_snapped_pos(pointer);
    QGraphicsView *canvas = view();
    WallSnapRules rules;
    rules.grid_size = grid_size_;
    // The press has no start yet, so the pointer stands in for it.
    return snap_wall_point(pointer, start.value_or(pointer), walls_.endpoints(scene()),
        canvas ? canvas->viewportTransform() : QTransform(), rules)
        .point;
}

void CreateLineBasedTool::on_press(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    remove_preview();
    QGraphicsScene *target = scene();
    if (!target)
        return;
    const QPointF start = end_at(scene_pos(event), std::nullopt);
    start_pos_ = start;
    // addItem hands the line to the scene, which deletes it when cleared; hence the tracked item
    // type and the null checks on preview_line_ in the other handlers.
    auto *line = new TrackedGraphicsItem<QGraphicsLineItem>(QLineF(start, start));
    QPen pen(Qt::cyan, PREVIEW_WIDTH);
    pen.setStyle(Qt::DashLine);
    line->setPen(pen);
    target->addItem(line);
    preview_line_ = line;
}

void CreateLineBasedTool::on_move(QMouseEvent *event)
{
    QGraphicsLineItem *line = preview_line_.get();
    if (!line || !start_pos_)
        return;
    line->setLine(QLineF(*start_pos_, end_at(scene_pos(event), start_pos_)));
}

void CreateLineBasedTool::on_release(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A drag whose line a rebuild destroyed ends without a record.
    const bool dragging = preview_line_.get() != nullptr && start_pos_.has_value();
    // Copied before the reset, since the end and the length test still need it. The drag state is
    // cleared ahead of the early returns, so none of them leaves a stale start behind.
    const std::optional<QPointF> start = start_pos_;
    remove_preview();
    start_pos_.reset();
    if (!dragging || !model_class_)
        return;
    // With a step of 10 the limit is 5: wall ends apart by (3, 1) measure 4 and add nothing, while
    // (3, 2) measures 5 and is kept.
    const QPointF end = end_at(scene_pos(event), start);
    // Ends on the grid closer than half a step are one grid point; ends taken from walls that
    // close are one corner, as the wall tool sees it.
    if ((end - *start).manhattanLength() < grid_size_ / 2.0)
        return;

    std::shared_ptr<PlanRecord> record;
    try {
        record = build_new_object(Json { { "id", new_record_id().toStdString() },
            { "p1", record_conversion::point_json(*start) }, { "p2", record_conversion::point_json(end) } });
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Création de l'objet du plan impossible : %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (record)
        add_plan_record(*this, plan_tab_, std::move(record));
}

// Both points are placeholders at the origin; on a release the real id and ends replace them in
// new_object_map.
Json CreateLineBasedTool::next_object_fields() const
{
    return Json { { "id", "next" }, { "p1", record_conversion::point_json({}) },
        { "p2", record_conversion::point_json({}) } };
}

void CreateLineBasedTool::remove_preview()
{
    delete_owned_item(preview_line_);
}
