/*
 * Paints a canvas frame as background, underlay, one picture of all the marks, then foreground.
 * paint_frame picks the steady or the zoom-settling way, and both return false before painting
 * anything when the layer cannot serve, so the caller can still paint the items. The marks'
 * picture comes from rendering the canvas itself, with drawing_marks_layer_ raised and draw_items
 * letting only marks through. Between settling frames, refine advances the picture for the new
 * zoom, working on the same CanvasMarksLayer that the frames read.
 */
#include "annotator/canvas_marks_painter.h"

#include "annotator/canvas_marks_layer.h"
#include "editor/canvas_view.h"
#include "editor/items/item_picture.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <QStyleOptionGraphicsItem>

#include <cmath>
#include <vector>

CanvasMarksPainter::CanvasMarksPainter(InteractiveGraphicsView &canvas)
    : canvas_(canvas)
    , marks_layer_(std::make_unique<CanvasMarksLayer>(canvas.scene()))
{ }

CanvasMarksPainter::~CanvasMarksPainter() = default;

bool CanvasMarksPainter::paint_frame(QPaintEvent *event, bool settling)
{
    return settling ? paint_zoom_from_marks_layer(event) : paint_from_marks_layer(event);
}

void CanvasMarksPainter::note_plain_frame()
{
    marks_layer_->note_plain_frame();
}

void CanvasMarksPainter::restyled()
{
    marks_layer_->drop();
}

std::optional<QList<QGraphicsItem *>> CanvasMarksPainter::marks_layer_underlay() const
{
    // The layer listens to the scene it was built with; if the canvas has since been given
    // another, its picture would go stale unnoticed. A rubber band is painted by the view itself,
    // so such a frame is left to the view.
    QGraphicsScene *scene = canvas_.scene();
    if (!scene || scene != marks_layer_->scene() || !canvas_.rubberBandRect().isNull())
        return std::nullopt;
    return CanvasMarksLayer::settled_underlay(*scene);
}

bool CanvasMarksPainter::paint_from_marks_layer(QPaintEvent *event)
{
    const std::optional<QList<QGraphicsItem *>> underlay = marks_layer_underlay();
    if (!underlay)
        return false;
    QWidget *viewport = canvas_.viewport();
    const QTransform view_transform = canvas_.viewportTransform();
    const QSize size = viewport->size();
    const qreal ratio = viewport->devicePixelRatioF();
    const QImage *kept = marks_layer_->picture_for(view_transform, size, ratio);
    QImage drawn;
    if (!kept) {
        // Not while a gesture runs: the frames that follow would each draw the layer anew.
        if (!marks_layer_->worth_drawing() || canvas_.viewport_controller().is_panning()
            || QApplication::mouseButtons() != Qt::NoButton)
            return false;
        // The whole viewport is drawn even when the event exposes a small part, because the kept
        // picture has to serve later frames that expose other parts.
        drawn = draw_marks_layer(QRect(QPoint(0, 0), size), ratio);
        // No memory for the picture: the items paint themselves, as without the layer.
        if (drawn.isNull())
            return false;
    }
    const QImage &marks = kept ? *kept : drawn;
    // Painting comes before keep: `marks` may refer to `drawn`, which is emptied when it moves
    // into the layer.
    paint_over_underlay(event, *underlay, [&](QPainter &painter) { painter.drawImage(QPointF(0, 0), marks); });
    if (!kept)
        marks_layer_->keep(std::move(drawn), view_transform, size);
    return true;
}

bool CanvasMarksPainter::paint_zoom_from_marks_layer(QPaintEvent *event)
{
    const std::optional<QList<QGraphicsItem *>> underlay = marks_layer_underlay();
    if (!underlay)
        return false;
    QWidget *viewport = canvas_.viewport();
    const QSize size = viewport->size();
    const std::optional<CanvasMarksLayer::StandIn> stand_in
        = marks_layer_->stand_in_for(canvas_.viewportTransform(), size, viewport->devicePixelRatioF());
    if (!stand_in)
        return false;
    paint_over_underlay(event, *underlay, [&](QPainter &painter) {
        // The whole viewport pixels the picture covers at this zoom; zoomed out, it leaves a
        // border, whose marks show from their own pictures of the zoom before.
        const QRectF covered = stand_in->placed.mapRect(QRectF(QPointF(0, 0), QSizeF(size)));
        // Rounding inwards leaves partly covered pixels to the border. With covered edges at 10.3
        // and 90.7, the columns are 11 to 89: ceil gives 11, floor gives 90, and 1 is taken off
        // because the corner of a QRect is inclusive.
        const QRect inside(QPoint(int(std::ceil(covered.left())), int(std::ceil(covered.top()))),
            QPoint(int(std::floor(covered.right())) - 1, int(std::floor(covered.bottom())) - 1));
        painter.save();
        // The clip is set while the painter still works in viewport pixels; after the next call
        // the same rectangle would be scaled along with the picture.
        painter.setClipRect(inside);
        painter.setWorldTransform(stand_in->placed);
        painter.drawImage(QPointF(0, 0), *stand_in->picture);
        painter.restore();
        const QRegion border = QRegion(QRect(QPoint(0, 0), size)) - inside;
        for (const QRect &strip : border) {
            // Off screen: drawn on the viewport itself, the items would be culled to the region
            // of the last frame QGraphicsView painted, not this one's.
            const QImage marks = draw_marks_layer(strip, viewport->devicePixelRatioF(), true);
            painter.drawImage(strip.topLeft(), marks);
        }
    });
    return true;
}

void CanvasMarksPainter::paint_over_underlay(
    QPaintEvent *event, const QList<QGraphicsItem *> &underlay, const std::function<void(QPainter &)> &marks)
{
    // As QGraphicsView paints a frame, with the marks' items replaced by what `marks` paints in
    // viewport pixels.
    QWidget *viewport = canvas_.viewport();
    const QTransform view_transform = canvas_.viewportTransform();
    QPainter painter(viewport);
    // Clears the hints the painter starts with, so that exactly the canvas's own apply and the
    // frame looks the same as one painted by the view.
    painter.setRenderHints(painter.renderHints(), false);
    painter.setRenderHints(canvas_.renderHints(), true);
    painter.setWorldTransform(view_transform);
    const QRectF exposed = canvas_.mapToScene(event->region().boundingRect()).boundingRect();
    painter.save();
    canvas_.paint_background(&painter, exposed);
    painter.restore();
    for (QGraphicsItem *item : underlay) {
        QStyleOptionGraphicsItem option;
        option.state = item->isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
        option.rect = item->boundingRect().toAlignedRect();
        // The item is told that all of it is exposed, whatever the event's region; a painter
        // opened on a widget during its paint event is clipped to that region anyway.
        option.exposedRect = item->boundingRect();
        painter.save();
        painter.setWorldTransform(item->deviceTransform(view_transform));
        painter.setOpacity(item->effectiveOpacity());
        item->paint(&painter, &option, viewport);
        painter.restore();
    }
    // The callback is promised viewport pixels, so the last transform is cleared for it. The
    // view's transform returns afterwards because the foreground expects scene coordinates.
    painter.setWorldTransform(QTransform());
    marks(painter);
    painter.setWorldTransform(view_transform);
    canvas_.paint_foreground(&painter, exposed);
}

// Renders `area` at scale 1 into a picture of its own: source and target have the same logical
// size, and the ratio only adds device pixels. An area of 400 by 300 at ratio 1.5 makes 600 by 450
// pixels. A null picture tells the caller that allocation failed.
QImage CanvasMarksPainter::draw_marks_layer(const QRect &area, qreal ratio, bool from_kept_pictures)
{
    QImage picture(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return picture;
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHints(painter.renderHints(), false);
    painter.setRenderHints(canvas_.renderHints(), true);
    std::optional<ItemPicture::SettlingFrame> frame;
    // The settling frame is declared outside the condition so that it lives through the render
    // below; with a budget of 0 ms, no time is set aside for drawing items afresh.
    if (from_kept_pictures)
        frame.emplace(&picture, 0.0);
    // render() comes back through the canvas's own drawing, where this flag tells a render for the
    // layer from an ordinary frame. It has to be lowered right after, or the next ordinary frame
    // would be taken for one.
    drawing_marks_layer_ = true;
    canvas_.render(&painter, QRectF(QPointF(0, 0), QSizeF(area.size())), area, Qt::IgnoreAspectRatio);
    drawing_marks_layer_ = false;
    return picture;
}

// Filters the items of a render down to the marks and their parts. Items and options are copied
// side by side, so index i still names the same item in both arrays.
void CanvasMarksPainter::draw_items(
    QPainter *painter, int count, QGraphicsItem *items[], const QStyleOptionGraphicsItem options[])
{
    std::vector<QGraphicsItem *> marks;
    std::vector<QStyleOptionGraphicsItem> mark_options;
    for (int i = 0; i < count; ++i) {
        if (CanvasMarksLayer::in_mark(items[i])) {
            marks.push_back(items[i]);
            mark_options.push_back(options[i]);
        }
    }
    canvas_.draw_items_plainly(painter, int(marks.size()), marks.data(), mark_options.data());
}

ZoomSettling::Refined CanvasMarksPainter::refine()
{
    QGraphicsScene *scene = canvas_.scene();
    QWidget *viewport = canvas_.viewport();
    const QTransform view_transform = canvas_.viewportTransform();
    const QSize size = viewport->size();
    const qreal ratio = viewport->devicePixelRatioF();
    // A change of the scene since the zoom drops the layer: the refiner stops with it.
    if (!scene || scene != marks_layer_->scene() || !marks_layer_->stand_in_for(view_transform, size, ratio))
        return ZoomSettling::Refined::Unable;
    // The marks the viewport shows, lowest first, each with its parts: as the view draws them.
    QList<QGraphicsItem *> marks;
    QSet<QGraphicsItem *> listed;
    // Parts are reduced to their top-level mark and `listed` keeps each mark once, in stacking
    // order. The list is rebuilt at every call; as long as scene and view are unchanged it comes
    // out the same, which lets draw_next_marks resume by index.
    for (QGraphicsItem *item : scene->items(canvas_.mapToScene(viewport->rect()), Qt::IntersectsItemBoundingRect,
             Qt::AscendingOrder, view_transform)) {
        QGraphicsItem *top = item->topLevelItem();
        if (CanvasMarksLayer::in_mark(top) && !listed.contains(top)) {
            listed.insert(top);
            marks << top;
        }
    }
    const bool whole = marks_layer_->draw_next_marks(view_transform, size, ratio, ZoomSettling::REFINE_BUDGET_MS,
        int(marks.size()), [&](QImage &picture, int index) {
            QPainter painter(&picture);
            painter.setRenderHints(painter.renderHints(), false);
            painter.setRenderHints(canvas_.renderHints(), true);
            // The items are drawn straight from the scene, without render(), so the painter itself
            // must carry the view's transform for the marks to land at their viewport positions.
            painter.setWorldTransform(view_transform);
            QGraphicsItem *mark = marks[index];
            const QStyleOptionGraphicsItem option;
            canvas_.draw_items_plainly(&painter, 1, &mark, &option);
        });
    return whole ? ZoomSettling::Refined::Whole : ZoomSettling::Refined::Partly;
}
