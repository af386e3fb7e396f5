/*
 * Turns clicks on the plan into a chain of walls, with temporary scene items showing where the
 * next point would land. Presses and moves share get_snapped_pos, so while a chain is open the
 * preview ends where a click at the same place would. The list of points doubles as the drawing
 * state: empty means the next left click starts a chain, and follow_pointer relies on its last
 * element. Right click, Escape and double click end the chain through reset_tool_state, which
 * rebuilds the aids and leaves alone the walls already added.
 */
#include "plan/tools/plan_wall_tool.h"

#include "editor/editor_context.h"
#include "foundation/app_settings_manager.h"
#include "foundation/logger.h"
#include "foundation/user_errors.h"
#include "plan/commands/add_plan_item_command.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_units.h"
#include "plan/tools/wall_feedback_label.h"
#include "project/plan_models.h"
#include "project/record_conversions.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPen>

#include <exception>

namespace plan_wall_tool_detail {

// Aids take no selection and no mouse buttons, so they don't come between a click and the items
// beneath them. They stay hidden until a drawing step shows them.
template <class Item> void prepare_aid(Item *item, double depth)
{
    item->setZValue(depth);
    item->setVisible(false);
    item->setFlag(QGraphicsItem::ItemIsSelectable, false);
    item->setAcceptedMouseButtons(Qt::NoButton);
}

QPen dashed_pen(const QColor &colour, double width)
{
    QPen pen(colour, width);
    pen.setStyle(Qt::DashLine);
    return pen;
}

} // namespace plan_wall_tool_detail

// The owner is dereferenced here, so it must not be null. The grid step is copied once: a later
// change on the tab does not reach this tool by itself.
CreateWallTool::CreateWallTool(PlanDrawerTab *owner, const ToolServices &services)
    : BaseTool(owner, services)
    , grid_size(owner->grid_size)
    , plan_tab_(owner)
{ }

CreateWallTool::~CreateWallTool()
{
    // The window is being torn down: no status bar to clear. The scene may be gone too; the
    // pointers know.
    discard_visual_aids();
}

// Leaves the chain and the status message alone, unlike _cleanup_visual_aids, which is why the
// destructor can call it.
void CreateWallTool::discard_visual_aids()
{
    using namespace plan_wall_tool_detail;
    delete_owned_item(snap_indicator);
    for (auto &guide : guide_lines)
        delete_owned_item(guide);
    delete_owned_item(feedback_text);
    delete_owned_item(preview_line);
}

WallSnapRules CreateWallTool::snap_rules() const
{
    return { SNAP_DISTANCE_PIXELS, double(ANGLE_SNAP_DEGREES), double(grid_size) };
}

void CreateWallTool::activate()
{
    if (QGraphicsView *canvas = view()) {
        canvas->setMouseTracking(true);
        canvas->viewport()->setMouseTracking(true);
    }
    reset_tool_state();
    // Must follow the reset, which clears the status message.
    show_status_message(QString::fromUtf8(FIRST_POINT_STATUS));
}

void CreateWallTool::deactivate()
{
    _cleanup_visual_aids();
    walls_.forget();
}

void CreateWallTool::reset_tool_state()
{
    _cleanup_visual_aids();
    _create_visual_aids();
}

void CreateWallTool::_create_visual_aids()
{
    using namespace plan_wall_tool_detail;
    discard_visual_aids();
    points.clear();

    // Without a scene the aids stay null. Each later use tests its pointer first, so snapping and
    // the chain go on without them.
    QGraphicsScene *plan_scene = scene();
    if (!plan_scene)
        return;

    // A diameter of 8 gives a rectangle from -4 to 4 around the item's origin, so setPos on a wall
    // end centres the circle there.
    const double radius = INDICATOR_DIAMETER / 2.0;
    auto *indicator
        = new TrackedGraphicsItem<QGraphicsEllipseItem>(-radius, -radius, INDICATOR_DIAMETER, INDICATOR_DIAMETER);
    indicator->setPen(QPen(Qt::magenta, 2));
    indicator->setBrush(Qt::NoBrush);
    prepare_aid(indicator, INDICATOR_DEPTH);
    // From here the scene owns the item and may delete it first, so the member has to be a
    // tracking pointer rather than a plain one.
    plan_scene->addItem(indicator);
    snap_indicator = indicator;

    for (auto &guide : guide_lines) {
        auto *line = new TrackedGraphicsItem<QGraphicsLineItem>();
        line->setPen(dashed_pen(Qt::cyan, 1));
        prepare_aid(line, GUIDE_DEPTH);
        plan_scene->addItem(line);
        guide = line;
    }

    auto *label = new WallFeedbackLabel();
    prepare_aid(label, LABEL_DEPTH);
    plan_scene->addItem(label);
    feedback_text = label;

    auto *preview = new TrackedGraphicsItem<QGraphicsLineItem>();
    preview->setPen(dashed_pen(PREVIEW_COLOR, 2));
    prepare_aid(preview, PREVIEW_DEPTH);
    plan_scene->addItem(preview);
    preview_line = preview;
}

void CreateWallTool::_cleanup_visual_aids()
{
    discard_visual_aids();
    points.clear();
    clear_status_message();
}

QList<QPointF> CreateWallTool::_get_existing_endpoints()
{
    return walls_.endpoints(scene());
}

void CreateWallTool::hide_guides()
{
    for (auto &guide : guide_lines) {
        if (QGraphicsLineItem *line = guide.get())
            line->hide();
    }
}

QPointF CreateWallTool::get_snapped_pos(const QPointF &pointer, const QPointF &start)
{
    if (QGraphicsEllipseItem *indicator = snap_indicator.get())
        indicator->hide();
    hide_guides();

    QGraphicsView *canvas = view();
    // Without a view the identity transform applies, and the snap distance in pixels then counts
    // scene units.
    const QTransform scene_to_view = canvas ? canvas->viewportTransform() : QTransform();
    const WallSnapResult snapped
        = snap_wall_point(pointer, start, _get_existing_endpoints(), scene_to_view, snap_rules());

    // A snap to a wall end comes back without guides, while an alignment can set one guide or
    // both, so the marker and the guides are not shown together.
    if (snapped.endpoint) {
        if (QGraphicsEllipseItem *indicator = snap_indicator.get()) {
            indicator->setPos(*snapped.endpoint);
            indicator->show();
        }
    }
    if (snapped.vertical_guide_through) {
        if (QGraphicsLineItem *guide = guide_lines[0].get()) {
            const double x = snapped.vertical_guide_through->x();
            guide->setLine(x, -GUIDE_REACH, x, GUIDE_REACH);
            guide->show();
        }
    }
    if (snapped.horizontal_guide_through) {
        if (QGraphicsLineItem *guide = guide_lines[1].get()) {
            const double y = snapped.horizontal_guide_through->y();
            guide->setLine(-GUIDE_REACH, y, GUIDE_REACH, y);
            guide->show();
        }
    }
    return snapped.point;
}

void CreateWallTool::on_press(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        reset_tool_state();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    press_left(scene_pos(event));
    event->accept();
}

void CreateWallTool::press_left(const QPointF &pointer)
{
    // For the first point the pointer is its own start. Its distance of 0 is not longer than a
    // grid step, so no 45-degree direction applies: only a wall end, an alignment or the grid can
    // move it.
    const QPointF start = points.isEmpty() ? pointer : points.last();
    const QPointF snapped = get_snapped_pos(pointer, start);

    if (points.isEmpty()) {
        points << snapped;
        if (QGraphicsLineItem *preview = preview_line.get())
            preview->show();
        if (WallFeedbackLabel *label = feedback_text.get())
            label->show();
        show_status_message(QString::fromUtf8(NEXT_POINT_STATUS));
        // Has to come after the point is stored, since follow_pointer reads the last one. It gives
        // the preview and label their geometry at once, without waiting for a move.
        follow_pointer(pointer);
        return;
    }

    const QPointF last = points.last();
    // Manhattan distance: with a grid step of 10, an offset of (2, 2) gives 4, under 5, and is
    // ignored, while (3, 3) gives 6 and makes a wall.
    if ((snapped - last).manhattanLength() < grid_size / 2.0)
        return;
    add_wall(last, snapped);
    // A wall the full plan refused still moves the chain on: the user sees the refusal and
    // the drawing goes on from where they clicked.
    points << snapped;
    // Restarts the preview from the new last point, so it no longer lies over the wall just
    // placed.
    follow_pointer(pointer);
}

void CreateWallTool::on_move(QMouseEvent *event)
{
    // Guards follow_pointer, which takes the last point and must not run on an empty chain.
    if (points.isEmpty())
        return;
    follow_pointer(scene_pos(event));
}

void CreateWallTool::follow_pointer(const QPointF &pointer)
{
    hide_guides();
    const QPointF last = points.last();
    const QPointF snapped = get_snapped_pos(pointer, last);
    if (QGraphicsLineItem *preview = preview_line.get())
        preview->setLine(QLineF(last, snapped));
    if (WallFeedbackLabel *label = feedback_text.get()) {
        // The text measures the snapped segment, but the label is placed from the raw pointer, so
        // it moves smoothly while the end jumps between snap positions.
        label->set_label(wall_feedback_text(snapped - last, PIXELS_PER_METER));
        label->setPos(pointer + QPointF(LABEL_OFFSET, LABEL_OFFSET));
    }
}

void CreateWallTool::on_key_press(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return;
    reset_tool_state();
    event->accept();
}

void CreateWallTool::on_double_click(QMouseEvent *event)
{
    reset_tool_state();
    event->accept();
}

// A missing context, missing settings, or a stored value that is not a number above zero keeps the
// default. The preference is read at each call, so a changed one counts from the next call.
double CreateWallTool::wall_thickness() const
{
    double centimetres = DEFAULT_WALL_THICKNESS_CM;
    EditorContext *ctx = plan_tab_ ? plan_tab_->context : nullptr;
    AppSettingsManager *settings = ctx ? ctx->editor_settings() : nullptr;
    if (settings) {
        const Json stored = settings->get(QStringLiteral("preferences.defaults.wall_thickness"));
        if (stored.is_number() && stored.get<double>() > 0.0)
            centimetres = stored.get<double>();
    }
    return centimetres_to_plan_units(centimetres);
}

const RecordSchema *CreateWallTool::next_object_schema() const
{
    return &WallModel::record_schema();
}

Json CreateWallTool::next_object_fields() const
{
    // The id and both points are placeholders for a wall not drawn yet; only the thickness carries
    // a real value.
    return Json { { "id", "next" }, { "p1", record_conversion::point_json({}) },
        { "p2", record_conversion::point_json({}) }, { "thickness", wall_thickness() } };
}

void CreateWallTool::add_wall(const QPointF &from, const QPointF &to)
{
    // Errors from building or executing stop here, logged and shown to the user, so press_left
    // still extends the chain afterwards.
    try {
        // Passes the id and the two ends but no thickness, which is left to build_new_object to
        // supply.
        std::shared_ptr<PlanRecord> wall = build_new_object(Json { { "id", new_record_id().toStdString() },
            { "p1", record_conversion::point_json(from) }, { "p2", record_conversion::point_json(to) } });
        execute_command(std::make_unique<AddPlanItemCommand>(plan_tab_, wall));
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Ajout du mur impossible : %1").arg(QString::fromUtf8(error.what())));
        show_user_friendly_error(owner()->tool_owner_widget(), error, QStringLiteral("l'ajout d'un mur"));
    }
}
