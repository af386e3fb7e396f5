/*
 * Collects points from mouse events, shows them as a temporary highlight item and turns them into
 * a record when the drawing ends. In polygon mode points_ holds the placed vertices plus a last
 * rubber point that follows the mouse; in the two-corner modes it holds the start and the current
 * corner, and start_point_ is set too. Press and move change the points and rebuild the preview. A
 * release (two corners) or a double click (polygon) calls finalize_drawing, which checks the size,
 * clears the drawing and adds the mark.
 */
#include "annotator/tools/create_highlight_tool.h"

#include "annotator/annotator_tab.h"
#include "annotator/items/annotator_highlight_item.h"
#include "annotator/tools/mark_placement.h"
#include "editor/editor_context.h"
#include "foundation/logger.h"
#include "project/annotation_models.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>

#include <cmath>

namespace {

bool highlight_tool_is_two_corner_mode(const QString &mode)
{
    return mode == QLatin1String("rectangle") || mode == QLatin1String("ellipse");
}

} // namespace

CreateHighlightTool::CreateHighlightTool(ToolOwner *owner, std::optional<ToolServices> services)
    : BaseTool(owner, std::move(services))
{ }

CreateHighlightTool::~CreateHighlightTool()
{
    remove_preview();
}

// A source that is set may still return nothing; the defaults of a fresh HighlightModel then
// apply, as when no source is set.
HighlightStyle CreateHighlightTool::current_style() const
{
    if (style_source_) {
        if (std::optional<HighlightStyle> style = style_source_())
            return *style;
    }
    const HighlightModel defaults;
    return { defaults.color_hex, defaults.alpha };
}

// The injected source wins over the tab, and "polygon" is the last resort.
QString CreateHighlightTool::current_mode()
{
    if (mode_source_)
        return mode_source_();
    EditorContext *ctx = context();
    if (ctx && ctx->editor_annotator_tab())
        return ctx->editor_annotator_tab()->highlight_shape_mode;
    return QStringLiteral("polygon");
}

void CreateHighlightTool::activate()
{
    if (QGraphicsView *canvas = view()) {
        canvas->setDragMode(QGraphicsView::NoDrag);
        // Qt reports moves without a held button only under mouse tracking. The polygon's rubber
        // point needs them between clicks, and the viewport is the widget that receives them.
        canvas->setMouseTracking(true);
        canvas->viewport()->setMouseTracking(true);
    }
}

void CreateHighlightTool::deactivate()
{
    reset_drawing();
    clear_status_message();
}

void CreateHighlightTool::reset_drawing()
{
    points_.clear();
    start_point_.reset();
    remove_preview();
}

void CreateHighlightTool::on_press(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = scene_pos(event);
    if (highlight_tool_is_two_corner_mode(current_mode())) {
        // A set start point marks a held drag, which is why has_drawing_in_progress answers false
        // for it.
        start_point_ = point;
        points_ = { point, point };
    } else if (points_.isEmpty()) {
        // The first click gives both the first vertex and the rubber point, hence the same point
        // twice.
        points_ = { point, point };
    } else {
        // Inserted before the rubber point, which stays last: after clicks A, B and C the list is
        // A, B, C, rubber.
        points_.insert(points_.size() - 1, point);
    }
    update_preview();
}

void CreateHighlightTool::on_move(QMouseEvent *event)
{
    if (points_.isEmpty() && !start_point_)
        return;
    const QPointF point = scene_pos(event);
    if (highlight_tool_is_two_corner_mode(current_mode())) {
        if (!start_point_)
            return;
        points_ = { *start_point_, point };
    } else {
        if (points_.isEmpty())
            return;
        points_.last() = point;
    }
    update_preview();
}

void CreateHighlightTool::on_release(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Polygon vertices are placed on the press, so a release means nothing in that mode.
    if (highlight_tool_is_two_corner_mode(current_mode()))
        finalize_drawing();
}

void CreateHighlightTool::on_double_click(QMouseEvent *)
{
    if (!highlight_tool_is_two_corner_mode(current_mode()))
        finalize_drawing();
}

void CreateHighlightTool::remove_preview()
{
    delete_owned_item(preview_);
}

// Rebuilds the item from scratch at each change. The old one goes first, so it also disappears
// when there are too few points or no scene.
void CreateHighlightTool::update_preview()
{
    remove_preview();
    QGraphicsScene *target = scene();
    if (points_.size() < 2 || !target)
        return;
    const HighlightStyle style = current_style();
    auto record = std::make_shared<HighlightModel>();
    record->id = QStringLiteral("preview");
    record->points = PointList(points_.cbegin(), points_.cend());
    record->shape_mode = current_mode();
    record->color_hex = style.color_hex;
    record->alpha = style.alpha;
    auto *item = new HighlightItem(record, true);
    target->addItem(item);
    preview_ = item;
}

void CreateHighlightTool::finalize_drawing()
{
    const QString mode = current_mode();
    PointList record_points;
    if (highlight_tool_is_two_corner_mode(mode)) {
        // Measured as |dx| + |dy|: 3 and 2 just passes, 3 and 1 is dropped.
        const bool long_enough = points_.size() == 2
            && std::abs(points_[1].x() - points_[0].x()) + std::abs(points_[1].y() - points_[0].y()) >= MIN_DRAG_LENGTH;
        if (!long_enough) {
            deactivate();
            return;
        }
        if (mode == QLatin1String("rectangle")) {
            // Normalizing makes the drag direction irrelevant: from (10,10) to (4,30) the corners
            // are (4,10), (10,10), (10,30), (4,30). The ellipse keeps its two points as drawn.
            const QRectF box = QRectF(points_[0], points_[1]).normalized();
            record_points = { box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft() };
        } else {
            record_points = { points_[0], points_[1] };
        }
    } else {
        // The vertices and the rubber point: three vertices make the smallest polygon.
        if (points_.size() < 4) {
            deactivate();
            return;
        }
        // Leaves out the rubber point, which was never clicked: A, B, C, rubber is stored as A, B,
        // C.
        record_points = PointList(points_.cbegin(), points_.cend() - 1);
    }

    const HighlightStyle style = current_style();
    auto record = std::make_shared<HighlightModel>();
    record->id = new_record_id();
    record->points = std::move(record_points);
    record->shape_mode = mode;
    record->color_hex = style.color_hex;
    record->alpha = style.alpha;

    // The drawing is gone before the command runs, so that the preview never counts as an
    // annotation of the scene, and is gone whatever the command does.
    reset_drawing();
    // Without a context the highlight is logged as not created, and the drawing is already cleared
    // by then.
    EditorContext *ctx = context();
    if (!ctx) {
        logger().error(QStringLiteral("Surbrillance non créée : aucun contexte d'application"));
        return;
    }
    mark_placement::add_marks(*this, { record });
}
