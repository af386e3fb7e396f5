/*
 * Routes the events of a graphics view between panning, the active tool, the host window and Qt's
 * own handling, and chooses how each frame is painted. Pan buttons go to the viewport controller,
 * and a right press is remembered so that its release can still become a click for the tool. Other
 * mouse events go to the active tool, or to Qt when there is none. A frame goes first to the paint
 * layer, and the view paints what the layer declines, with a time budget while a zoom settles.
 * Zoom reports hang on the paint event, so they follow any change of scale.
 */
#include "editor/canvas_view.h"

#include "editor/canvas_host.h"
#include "editor/canvas_paint_layer.h"
#include "editor/items/item_picture.h"
#include "editor/tools/active_tool_source.h"
#include "editor/tools/base_tool.h"
#include "editor/zoom_settling.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QFontMetrics>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Press and release both ask this, so a pan that starts here also stops here and the tool sees
// neither event.
bool is_pan_button(Qt::MouseButton button)
{
    return button == Qt::MiddleButton || button == Qt::RightButton;
}

} // namespace

InteractiveGraphicsView::InteractiveGraphicsView(QGraphicsScene *scene, ActiveToolSource *tool_manager, QWidget *parent)
    : QGraphicsView(scene, parent)
    , _tool_manager(tool_manager)
    , _main_window(parent)
    , _viewport_controller(std::make_unique<ViewportController>(this))
    , _zoom_settling(new ZoomSettling(this))
    , _label_font(QStringLiteral("Segoe UI"), 10, QFont::Bold)
    , _drop_target(this)
{
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The wheel zoom anchors itself about the pointer; a resize keeps the scroll position.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    // Hidden, they still hold the scroll position that panning moves.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves arrive only while a button is held, and the host would get no
    // pointer position on a plain hover.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // The background is kept as a picture between frames, which is why changeEvent must drop it
    // when the style or palette changes.
    setCacheMode(QGraphicsView::CacheBackground);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Lets eventFilter see keys sent straight to the viewport, which do not come to keyPressEvent
    // first.
    viewport()->installEventFilter(this);
    if (scene)
        connect(scene, &QGraphicsScene::sceneRectChanged, this, [this] { _viewport_controller->scene_rect_changed(); });
    // The layer is looked up at each call, not captured, so one plugged in or removed later is
    // taken into account. Without a layer there is nothing to refine.
    _zoom_settling->set_refiner(
        [this] { return _paint_layer ? _paint_layer->refine() : ZoomSettling::Refined::Unable; });
}

InteractiveGraphicsView::~InteractiveGraphicsView() = default;

void InteractiveGraphicsView::setActiveLayerText(const QString &text)
{
    if (text == _active_layer_text)
        return;
    _active_layer_text = text;
    viewport()->update();
}

// The text's bounding box grown by the margin on each side, then set off from the bottom-left
// corner. A text of 60 by 15 pixels gives a box of 76 by 31; in a viewport 600 high its top is at
// 600 - 31 - 10 = 559 and its left at 10. Drawing and scroll repaints both use this rectangle, so
// they must keep sharing it.
QRect InteractiveGraphicsView::active_layer_label_rect() const
{
    if (_active_layer_text.isEmpty())
        return {};
    const QFontMetrics metrics(_label_font);
    const QRect text_box = metrics.boundingRect(_active_layer_text);
    const int width = text_box.width() + 2 * LABEL_MARGIN;
    const int height = text_box.height() + 2 * LABEL_MARGIN;
    return QRect(LABEL_CORNER_OFFSET, viewport()->height() - height - LABEL_CORNER_OFFSET, width, height);
}

void InteractiveGraphicsView::report_zoom(double percent)
{
    // Noted even when no host listens, so the check before the next repaint does not report the
    // same value again.
    _reported_zoom = percent;
    if (CanvasHost *host = main_window_host())
        host->canvas_zoom_changed(percent);
}

void InteractiveGraphicsView::report_zoom_if_changed()
{
    // The horizontal scale stands for the zoom: 1.25 gives 125. The comparison is exact, so even a
    // tiny change of scale is reported.
    const double percent = transform().m11() * 100.0;
    if (percent != _reported_zoom)
        report_zoom(percent);
}

// Null both without a tool source and when the source has no active tool; the mouse handlers then
// fall back on Qt.
BaseTool *InteractiveGraphicsView::active_tool() const
{
    return _tool_manager ? _tool_manager->get_active_tool() : nullptr;
}

// Null when the parent was destroyed, was never given or is no CanvasHost, so callers must check
// the result.
CanvasHost *InteractiveGraphicsView::main_window_host() const
{
    return dynamic_cast<CanvasHost *>(_main_window.data());
}

bool InteractiveGraphicsView::viewportEvent(QEvent *event)
{
    // Every change of the transform repaints the viewport; QGraphicsView announces none.
    if (event->type() == QEvent::Paint)
        report_zoom_if_changed();
    // This runs before the view hands the event to mousePressEvent. A right press the host
    // consumes therefore starts no pan and leaves no pending click.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton && handle_right_press(mouse))
            return true;
    }
    return QGraphicsView::viewportEvent(event);
}

bool InteractiveGraphicsView::handle_right_press(QMouseEvent *event)
{
    CanvasHost *host = main_window_host();
    if (!host || !scene())
        return false;
    const QPointF point = mapToScene(event->position().toPoint());
    // The view's transform is passed so that items which ignore the zoom are hit where they appear
    // on screen. The topmost item comes first.
    const QList<QGraphicsItem *> under
        = scene()->items(point, Qt::IntersectsItemShape, Qt::DescendingOrder, transform());
    if (under.isEmpty() || !host->canvas_right_press_on_items(under))
        return false;
    event->accept();
    return true;
}

void InteractiveGraphicsView::mousePressEvent(QMouseEvent *event)
{
    if (is_pan_button(event->button())) {
        // Noted before the pan starts, so the scroll position kept for a click is the one before
        // any panning.
        note_right_press(event);
        _viewport_controller->start_pan(event);
        return;
    }
    if (BaseTool *tool = active_tool()) {
        tool->on_press(event);
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void InteractiveGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    // During a pan the move goes to the controller alone: no position report, and no move for the
    // tool.
    if (_viewport_controller->is_panning()) {
        note_right_travel(event);
        _viewport_controller->handle_pan_move(event);
        return;
    }
    if (CanvasHost *host = main_window_host())
        host->canvas_cursor_position_changed(mapToScene(event->position().toPoint()));
    if (BaseTool *tool = active_tool()) {
        tool->on_move(event);
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void InteractiveGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (is_pan_button(event->button())) {
        // The pan ends before the click is judged, so the scroll position put back for a click is
        // not moved by a pan still running.
        _viewport_controller->stop_pan(event);
        if (release_ends_right_click(event)) {
            if (BaseTool *tool = active_tool()) {
                // The real press was spent on the pan, so the tool gets a made-up one at the
                // release point. No release follows it, and the event lives only for this call.
                QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                    event->globalPosition(), Qt::RightButton, Qt::RightButton, event->modifiers());
                tool->on_press(&press);
            }
        }
        return;
    }
    if (BaseTool *tool = active_tool()) {
        tool->on_release(event);
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void InteractiveGraphicsView::note_right_press(const QMouseEvent *event)
{
    // Any new pan press drops the pending click: a middle press while the right button is down
    // means that button's release is no longer a click.
    _right_click.reset();
    if (!_right_click_to_tool || event->button() != Qt::RightButton)
        return;
    _right_click = PendingRightClick { event->position(),
        QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), false };
}

// The flag is never cleared by moving back, so a drag that returns to its origin stays a drag.
// With a drag distance of 10, a move of 6 across and 4 down already counts.
void InteractiveGraphicsView::note_right_travel(const QMouseEvent *event)
{
    if (_right_click
        && (event->position() - _right_click->origin).manhattanLength() >= QApplication::startDragDistance())
        _right_click->dragged = true;
}

bool InteractiveGraphicsView::release_ends_right_click(const QMouseEvent *event)
{
    if (!_right_click || event->button() != Qt::RightButton)
        return false;
    const PendingRightClick click = *_right_click;
    _right_click.reset();
    // Measured again at the release, which may lie further away than the last move seen.
    if (click.dragged || (event->position() - click.origin).manhattanLength() >= QApplication::startDragDistance())
        return false;
    // The hand's tremor within the drag distance scrolled a pixel or two: a click pans nothing.
    horizontalScrollBar()->setValue(click.scroll.x());
    verticalScrollBar()->setValue(click.scroll.y());
    return true;
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so it starts no
// pan, whatever the button.
void InteractiveGraphicsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (BaseTool *tool = active_tool()) {
        tool->on_double_click(event);
        return;
    }
    QGraphicsView::mouseDoubleClickEvent(event);
}

void InteractiveGraphicsView::fit_scene_rect(const QRectF &bounds)
{
    if (bounds.isEmpty())
        return;
    _viewport_controller->reach_scene_only();
    // The margin is added on each side: bounds of 200 by 100 are fitted as 300 by 200. The new
    // zoom is reported at the next repaint.
    fitInView(bounds.adjusted(-FIT_MARGIN, -FIT_MARGIN, FIT_MARGIN, FIT_MARGIN), Qt::KeepAspectRatio);
}

void InteractiveGraphicsView::wheelEvent(QWheelEvent *event)
{
    _viewport_controller->handle_wheel_event(event);
}

// Shared by keyPressEvent and the viewport's event filter. A handled key is accepted so that it
// does not travel on to parent widgets.
bool InteractiveGraphicsView::offer_key(QKeyEvent *event)
{
    // The main window given at construction, else whatever window holds the canvas now.
    QWidget *target = _main_window ? _main_window.data() : window();
    auto *host = dynamic_cast<CanvasHost *>(target);
    if (!host || !host->canvas_offer_key(event))
        return false;
    event->accept();
    return true;
}

void InteractiveGraphicsView::keyPressEvent(QKeyEvent *event)
{
    if (offer_key(event))
        return;
    QGraphicsView::keyPressEvent(event);
}

bool InteractiveGraphicsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && event->type() == QEvent::KeyPress && offer_key(static_cast<QKeyEvent *>(event)))
        return true;
    return QGraphicsView::eventFilter(watched, event);
}

void InteractiveGraphicsView::dragEnterEvent(QDragEnterEvent *event)
{
    if (CanvasDropTarget::welcomes(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    QGraphicsView::dragEnterEvent(event);
}

void InteractiveGraphicsView::dragMoveEvent(QDragMoveEvent *event)
{
    // Accepted again on each move, since Qt's own handling would let the items under the pointer
    // decide.
    if (CanvasDropTarget::welcomes(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    QGraphicsView::dragMoveEvent(event);
}

void InteractiveGraphicsView::dropEvent(QDropEvent *event)
{
    // The welcome is wider than what is taken: URLs that name no image file are let in during the
    // drag, declined here and left to Qt.
    if (_drop_target.take(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    QGraphicsView::dropEvent(event);
}

void InteractiveGraphicsView::set_paint_layer(std::unique_ptr<CanvasPaintLayer> layer)
{
    // Replacing nothing by nothing needs no repaint; any other call repaints, as the kept picture
    // may differ from the items.
    if (!layer && !_paint_layer)
        return;
    _paint_layer = std::move(layer);
    viewport()->update();
}

bool InteractiveGraphicsView::drawing_paint_layer() const
{
    return _paint_layer && _paint_layer->drawing_own_picture();
}

void InteractiveGraphicsView::set_items_withheld(bool withheld)
{
    if (_items_withheld == withheld)
        return;
    _items_withheld = withheld;
    viewport()->update();
}

void InteractiveGraphicsView::paintEvent(QPaintEvent *event)
{
    // A withheld frame is not offered to the paint layer and does not count for the settling zoom.
    if (_items_withheld) {
        _paint_layer_shown = false;
        QGraphicsView::paintEvent(event);
        return;
    }
    // Read once, so the layer and the fallback below treat the frame alike.
    const bool settling = !_zoom_settling->steady();
    _paint_layer_shown = _paint_layer && _paint_layer->paint_frame(event, settling);
    if (_paint_layer_shown)
        return;
    if (settling) {
        // The items themselves, those not drawn at this zoom yet from their pictures of another.
        const ItemPicture::SettlingFrame frame(viewport(), _zoom_settling->frame_budget_ms());
        QGraphicsView::paintEvent(event);
        _zoom_settling->frame_painted(frame, event->region());
        return;
    }
    QGraphicsView::paintEvent(event);
    // Told only of steady frames: one painted while settling may hold pictures from another zoom.
    if (_paint_layer)
        _paint_layer->note_plain_frame();
}

void InteractiveGraphicsView::drawBackground(QPainter *painter, const QRectF &rect)
{
    if (!drawing_paint_layer())
        QGraphicsView::drawBackground(painter, rect);
}

void InteractiveGraphicsView::drawItems(
    QPainter *painter, int count, QGraphicsItem *items[], const QStyleOptionGraphicsItem options[])
{
    if (_items_withheld)
        return;
    // The layer's own render comes through here too, and the layer chooses which of the items to
    // draw.
    if (drawing_paint_layer()) {
        _paint_layer->draw_items(painter, count, items, options);
        return;
    }
    QGraphicsView::drawItems(painter, count, items, options);
}

void InteractiveGraphicsView::drawForeground(QPainter *painter, const QRectF &rect)
{
    // The label belongs to the viewport, not the scene, so it stays out of the layer's picture.
    if (drawing_paint_layer())
        return;
    QGraphicsView::drawForeground(painter, rect);
    if (_active_layer_text.isEmpty())
        return;
    // In viewport pixels, untouched by zoom and pan.
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRect box = active_layer_label_rect();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 120));
    painter->drawRoundedRect(box, 5, 5);
    painter->setPen(Qt::white);
    painter->setFont(_label_font);
    painter->drawText(box, Qt::AlignCenter, _active_layer_text);
    painter->restore();
}

void InteractiveGraphicsView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // Scrolling copies pixels: the label moved with them; repaint both where the copy went
    // and where the label belongs.
    const QRect box = active_layer_label_rect();
    if (box.isEmpty())
        return;
    viewport()->update(box);
    // With the label's top at 559 and dy at -20, its copied pixels now start at 539; without this
    // second update they would stay as a ghost.
    viewport()->update(box.translated(dx, dy));
}

void InteractiveGraphicsView::changeEvent(QEvent *event)
{
    QGraphicsView::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        // The cached background and the layer's picture are separate stores, so each must be told
        // of the new look before the repaint.
        resetCachedContent();
        if (_paint_layer)
            _paint_layer->restyled();
        viewport()->update();
    }
}

#include "moc_canvas_view.cpp"
