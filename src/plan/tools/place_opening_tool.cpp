/*
 * Keeps a live preview opening on the nearest wall's axis while the pointer moves, and turns the
 * left release into a real opening. A move searches the walls, builds the preview item and its
 * record if there is none, then writes the hit's position, angle and thickness into that record.
 * The release copies this geometry into a new record, or searches again when no preview lives, and
 * removes the preview before adding. Preview and final opening both go through make_opening, so
 * they get their values by the same merge.
 */
#include "plan/tools/place_opening_tool.h"

#include "editor/editor_context.h"
#include "foundation/app_settings_manager.h"
#include "foundation/logger.h"
#include "plan/items/plan_item_factory.h"
#include "plan/items/plan_record_item.h"
#include "plan/items/plan_wall_item.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_units.h"
#include "plan/tools/plan_record_add.h"
#include "project/plan_models.h"
#include "project/record_schema.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Below this squared length a wall counts as a point, met at its middle.
constexpr double OPENING_TOOL_DEGENERATE_LENGTH_SQUARED = 0.000001;

} // namespace

PlaceOpeningTool::PlaceOpeningTool(
    PlanDrawerTab *owner, const ToolServices &services, const RecordSchema *opening_model_class)
    : BaseTool(owner, services)
    , plan_tab_(owner)
    , opening_model_class_(opening_model_class)
{ }

PlaceOpeningTool::~PlaceOpeningTool()
{
    // The scene holds the preview item, so it would stay on the plan after the tool is gone.
    remove_preview();
}

void PlaceOpeningTool::deactivate()
{
    remove_preview();
}

PlaceOpeningTool::WallSegmentHit PlaceOpeningTool::_find_closest_wall_segment(
    const QPointF &point, double max_distance)
{
    WallSegmentHit best;
    // Means nothing until best.wall is set, which is why the first wall is taken whatever its
    // distance.
    double best_distance = 0.0;
    const QList<QGraphicsItem *> walls = safe_iterate_scene_items(
        QPointer<QGraphicsScene>(scene()), [](QGraphicsItem *item) { return dynamic_cast<WallItem *>(item); });
    for (QGraphicsItem *item : walls) {
        auto *wall = dynamic_cast<WallItem *>(item);
        const auto record = std::dynamic_pointer_cast<WallModel>(wall->model());
        if (!record)
            continue;
        const QPointF p1 = record->p1;
        const QPointF axis = record->p2 - p1;
        const double length_squared = QPointF::dotProduct(axis, axis);
        // Projects the point on the axis and clamps it to the segment. For a wall from (0,0) to
        // (100,0), the point (130,40) gives t = 1.3, clamped to 1; the candidate is (100,0) at
        // distance 50, a miss with the default reach of 30.
        double t = 0.5;
        if (length_squared > OPENING_TOOL_DEGENERATE_LENGTH_SQUARED)
            t = std::clamp(QPointF::dotProduct(point - p1, axis) / length_squared, 0.0, 1.0);
        const QPointF candidate = p1 + t * axis;
        const double distance = std::hypot(point.x() - candidate.x(), point.y() - candidate.y());
        // Strictly smaller only: on equal distances the first wall in the scene's order stays.
        if (best.wall && distance >= best_distance)
            continue;
        best_distance = distance;
        best.wall = wall;
        best.point = candidate;
        // Follows the direction from p1 to p2: an axis of (0,100) gives 90 degrees, and the same
        // wall with its ends swapped gives -90.
        best.angle = qRadiansToDegrees(std::atan2(axis.y(), axis.x()));
        best.thickness = record->thickness;
    }
    if (!best.wall || best_distance >= max_distance)
        return {};
    return best;
}

double PlaceOpeningTool::opening_width() const
{
    // The kind is told by the address of the schema table; whatever is not the door's table takes
    // the window's width and key.
    const bool door = opening_model_class_ == &DoorModel::record_schema();
    double centimetres = door ? DEFAULT_DOOR_WIDTH_CM : DEFAULT_WINDOW_WIDTH_CM;
    EditorContext *ctx = plan_tab_ ? plan_tab_->context : nullptr;
    AppSettingsManager *settings = ctx ? ctx->editor_settings() : nullptr;
    if (settings) {
        const QString key = door ? QStringLiteral("preferences.defaults.door_width")
                                 : QStringLiteral("preferences.defaults.window_width");
        const double stored = settings->get_double(key, centimetres);
        // A stored zero or negative width is ignored and the built-in default stays.
        if (stored > 0.0)
            centimetres = stored;
    }
    return centimetres_to_plan_units(centimetres);
}

Json PlaceOpeningTool::next_object_fields() const
{
    return Json { { "id", PREVIEW_ID }, { "x", 0.0 }, { "y", 0.0 }, { "width", opening_width() } };
}

std::shared_ptr<OpeningModel> PlaceOpeningTool::make_opening(const QString &id, const WallSegmentHit &hit)
{
    // Without a schema there is no kind to build; callers treat null as nothing to show or add.
    if (!opening_model_class_)
        return nullptr;
    try {
        // The wall's geometry goes in as own fields, so a remembered value cannot displace it.
        return std::dynamic_pointer_cast<OpeningModel>(build_new_object(Json { { "id", id.toStdString() },
            { "x", hit.point.x() }, { "y", hit.point.y() }, { "angle", hit.angle }, { "thickness", hit.thickness } }));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Création de l'ouverture impossible : %1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

void PlaceOpeningTool::on_move(QMouseEvent *event)
{
    const WallSegmentHit hit = _find_closest_wall_segment(scene_pos(event));
    if (!hit.wall) {
        remove_preview();
        return;
    }
    // A width or style set in the panel since the preview was made: the preview shows it.
    if (preview_item_.get() && preview_basis_ != new_object_map(Json::object()))
        remove_preview();
    // Read after the possible removal above, so an outdated preview is rebuilt within the same
    // move.
    QGraphicsItem *preview = preview_item_.get();
    if (!preview) {
        // Also after a rebuild destroyed the former preview behind the tool's back.
        preview_item_ = {};
        QGraphicsScene *target = scene();
        std::shared_ptr<OpeningModel> record = make_opening(QString::fromLatin1(PREVIEW_ID), hit);
        if (!target || !record)
            return;
        preview = create_plan_item(record);
        if (!preview)
            return;
        // A guide, not an object: the pointer never selects it.
        preview->setFlag(QGraphicsItem::ItemIsSelectable, false);
        target->addItem(preview);
        preview_item_ = preview;
        preview_record_ = std::move(record);
        // Built from the same empty own fields as the comparison above: it holds the placeholder
        // position, so following the pointer does not make it differ, while a newly remembered
        // value does.
        preview_basis_ = new_object_map(Json::object());
    }
    // The item and its record are set and dropped together, so a live preview has a record here.
    preview_record_->x = hit.point.x();
    preview_record_->y = hit.point.y();
    preview_record_->angle = hit.angle;
    preview_record_->thickness = hit.thickness;
    if (PlanRecordItem *shown = plan_record_item(preview))
        shown->update_from_model();
}

void PlaceOpeningTool::on_press(QMouseEvent *)
{
    double_clicks_.on_press();
}

void PlaceOpeningTool::on_double_click(QMouseEvent *)
{
    double_clicks_.on_double_click();
}

void PlaceOpeningTool::on_release(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (double_clicks_.release_ends_double_click())
        return;
    std::shared_ptr<OpeningModel> record;
    if (preview_item_.get() && preview_record_) {
        // The opening lands where the preview showed last, with the values set for it now.
        WallSegmentHit shown;
        // The wall pointer stays null, which is harmless because make_opening reads just the
        // point, angle and thickness.
        shown.point = QPointF(preview_record_->x, preview_record_->y);
        shown.angle = preview_record_->angle;
        shown.thickness = preview_record_->thickness;
        record = make_opening(new_record_id(), shown);
    } else {
        const WallSegmentHit hit = _find_closest_wall_segment(scene_pos(event));
        if (hit.wall)
            record = make_opening(new_record_id(), hit);
    }
    // The next move builds a new preview.
    deactivate();
    // Null when no wall was near or the record was refused; the click then merely clears the
    // preview.
    if (record)
        add_plan_record(*this, plan_tab_, std::move(record));
}

void PlaceOpeningTool::remove_preview()
{
    preview_record_.reset();
    delete_owned_item(preview_item_);
}
