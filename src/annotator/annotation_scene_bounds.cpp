/*
 * Keeps the scene's rectangle around the photo and the visible marks, or around an empty working
 * area when there is no photo. wanted_rect() computes that rectangle; fit() applies it as it is,
 * while grow() only enlarges the current one and waits for a mouse gesture to end. An event filter
 * on the canvas's viewport tracks the gesture and the first usable size, and queues the calls that
 * must come after the canvas has handled the event. The target is asked for anew on each call.
 */
#include "annotator/annotation_scene_bounds.h"

#include "editor/canvas_view.h"
#include "foundation/constants.h"

#include <QEvent>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>

namespace {

// The edges are tested rather than the size, so a rectangle that starts within the limit but runs
// past it is refused, as is one with a NaN or an infinite edge.
bool within_limits(const QRectF &rect)
{
    const auto ok = [](double value) { return std::isfinite(value) && std::abs(value) <= SCENE_COORDINATE_LIMIT; };
    return ok(rect.left()) && ok(rect.top()) && ok(rect.right()) && ok(rect.bottom());
}

} // namespace

AnnotationSceneBounds::AnnotationSceneBounds(std::function<Target()> target, QObject *parent)
    : QObject(parent)
    , target_(std::move(target))
{ }

QRectF AnnotationSceneBounds::drawn_bounds(QGraphicsScene *scene, const QGraphicsItem *except)
{
    QRectF bounds;
    if (!scene)
        return bounds;
    const QList<QGraphicsItem *> items = scene->items();
    for (const QGraphicsItem *item : items) {
        if (item == except || !item->isVisible())
            continue;
        const QRectF rect = item->sceneBoundingRect();
        // One item with absurd coordinates would otherwise stretch the whole scene to reach it.
        if (rect.isEmpty() || !within_limits(rect))
            continue;
        bounds = bounds.isNull() ? rect : bounds.united(rect);
    }
    return bounds;
}

// Also refreshes the watched viewport and the empty-area state, so it is more than a query. With a
// photo of 1000 x 800 at the origin and a mark reaching x = 1200, the result is 1200 x 800.
// Returns nothing when there is no area to show.
std::optional<QRectF> AnnotationSceneBounds::wanted_rect(const Target &target)
{
    watch(target.canvas);
    QRectF rect;
    const QRectF drawn = drawn_bounds(target.scene, target.photo);
    if (target.photo) {
        // Forgotten while a photo is there, so that the area is measured afresh once the photo is
        // gone.
        empty_area_.reset();
        area_awaited_ = false;
        rect = target.photo->sceneBoundingRect();
        if (!drawn.isEmpty())
            rect = rect.isEmpty() ? drawn : rect.united(drawn);
    } else {
        // Measured once and then kept: taking it from the view each time would make it follow the
        // zoom and scrolling. A viewport still below the minimum side is not measured.
        if (!empty_area_) {
            QWidget *viewport = target.canvas ? target.canvas->viewport() : nullptr;
            if (viewport && viewport->width() >= MIN_VIEWPORT_SIDE && viewport->height() >= MIN_VIEWPORT_SIDE)
                empty_area_ = target.canvas->mapToScene(viewport->rect()).boundingRect();
        }
        // While no measure exists the default area stands in, and the next resize or show of the
        // viewport tries again.
        area_awaited_ = !empty_area_;
        rect = empty_area_.value_or(QRectF(QPointF(0.0, 0.0), DEFAULT_EMPTY_AREA));
        if (!drawn.isEmpty())
            rect = rect.united(
                drawn.adjusted(-EMPTY_SCENE_MARGIN, -EMPTY_SCENE_MARGIN, EMPTY_SCENE_MARGIN, EMPTY_SCENE_MARGIN));
    }
    if (rect.isEmpty())
        return std::nullopt;
    return rect;
}

// Unlike grow(), this may shrink the scene, and it does not wait for a gesture to end.
void AnnotationSceneBounds::fit()
{
    const Target target = target_();
    if (!target.scene)
        return;
    if (const std::optional<QRectF> rect = wanted_rect(target))
        target.scene->setSceneRect(*rect);
}

void AnnotationSceneBounds::grow()
{
    const Target target = target_();
    // Skipped during a gesture; the release of the last button queues another call.
    if (!target.scene || gesture_active_)
        return;
    const std::optional<QRectF> rect = wanted_rect(target);
    if (!rect)
        return;
    const QRectF current = target.scene->sceneRect();
    if (current.contains(*rect))
        return;
    // Growing must not move what is shown: the marks just dropped stay under the pointer.
    if (auto *canvas = qobject_cast<InteractiveGraphicsView *>(target.canvas);
        canvas && canvas->scene() == target.scene)
        canvas->viewport_controller().hold_shown_area();
    // The union keeps the whole current rectangle, so nothing already reachable is cut off.
    target.scene->setSceneRect(current.united(*rect));
}

// Moves the event filter to the canvas's current viewport, or just removes it when there is no
// canvas. Calling it again with the same viewport changes nothing.
void AnnotationSceneBounds::watch(QGraphicsView *canvas)
{
    QWidget *viewport = canvas ? canvas->viewport() : nullptr;
    if (viewport == watched_viewport_)
        return;
    if (watched_viewport_)
        watched_viewport_->removeEventFilter(this);
    watched_viewport_ = viewport;
    // The release of a gesture begun on the former viewport would no longer be seen, and the flag
    // would block grow() for good.
    gesture_active_ = false;
    if (viewport)
        viewport->installEventFilter(this);
}

bool AnnotationSceneBounds::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == watched_viewport_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        // Qt sends the second press of a double click as this event instead of a press, so it must
        // start a gesture too.
        case QEvent::MouseButtonDblClick:
            gesture_active_ = true;
            break;
        case QEvent::MouseButtonRelease:
            // buttons() holds those still down after the release: letting go of the left while the
            // right is held keeps the gesture going.
            if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton) {
                gesture_active_ = false;
                // The canvas hands the release to the tool after this filter: what the gesture
                // made exists only once the event has been dealt with.
                QTimer::singleShot(0, this, [this] { grow(); });
            }
            break;
        case QEvent::Resize:
        case QEvent::Show:
            if (area_awaited_) {
                // Once the canvas has placed its scroll bars for the new size, which it does
                // after this filter.
                QTimer::singleShot(0, this, [this] {
                    // Tested again because the state may have changed before the queued call runs:
                    // the area may have been measured, or a new gesture begun.
                    if (area_awaited_ && !gesture_active_)
                        fit();
                });
            }
            break;
        default:
            break;
        }
    }
    // No case returns early, so the canvas still receives the events watched here.
    return QObject::eventFilter(watched, event);
}
