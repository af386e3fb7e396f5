/*
 * Holds the marks' picture for one exact view and tells its callers whether it can be copied,
 * scaled or must be redrawn. A frame asks picture_for and, on a miss, draws the marks itself and
 * hands them over through keep. A reported scene change goes through scene_changed to drop, which
 * empties the finished picture and the one in progress alike. After a zoom, stand_in_for lends the
 * old picture while draw_next_marks fills its successor over several calls, then passes it to
 * keep. The count in unserved_drops_ links drop, picture_for and note_plain_frame: it tells
 * worth_drawing when the scene is too restless.
 */
#include "annotator/canvas_marks_layer.h"

#include "annotator/items/annotation_depths.h"
#include "annotator/items/annotation_item_interface.h"

#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>

#include <algorithm>

CanvasMarksLayer::CanvasMarksLayer(QGraphicsScene *scene, QObject *parent)
    : QObject(parent)
    , scene_(scene)
{
    if (scene) {
        // A report that names no region changes nothing the layer shows.
        connect(scene, &QGraphicsScene::changed, this, [this](const QList<QRectF> &region) {
            if (!region.isEmpty())
                scene_changed();
        });
        connect(scene, &QGraphicsScene::selectionChanged, this, &CanvasMarksLayer::scene_changed);
    }
}

const QImage *CanvasMarksLayer::picture_for(const QTransform &transform, const QSize &size, qreal ratio)
{
    if (picture_.isNull())
        return nullptr;
    // The match is exact, so a one-pixel scroll misses too. The drop also loses the picture a zoom
    // would scale, so a settling zoom has to ask stand_in_for instead.
    if (transform != transform_ || size != size_ || picture_.devicePixelRatio() != ratio) {
        // Another zoom or scroll: like a change of the scene, it may be one of many.
        drop();
        return nullptr;
    }
    served_ = true;
    unserved_drops_ = 0;
    return &picture_;
}

void CanvasMarksLayer::keep(QImage picture, const QTransform &transform, const QSize &size)
{
    picture_ = std::move(picture);
    transform_ = transform;
    size_ = size;
    served_ = false;
    changed_since_frame_ = false;
}

void CanvasMarksLayer::drop()
{
    // Two pictures kept and dropped without serving bring the count to 2, where worth_drawing
    // turns false; one that served sets it back to 0. A drop with no picture held leaves the count
    // alone, so a burst of scene reports counts once.
    if (!picture_.isNull())
        unserved_drops_ = served_ ? 0 : unserved_drops_ + 1;
    picture_ = QImage();
    next_ = QImage();
}

void CanvasMarksLayer::scene_changed()
{
    changed_since_frame_ = true;
    drop();
}

std::optional<CanvasMarksLayer::StandIn> CanvasMarksLayer::stand_in_for(
    const QTransform &transform, const QSize &size, qreal ratio) const
{
    // Unlike picture_for this drops nothing, so successive zoom steps can scale the same picture.
    // From scale 1, shift -100 to scale 2, shift -300, pixel x goes to 2(x + 100) - 300 = 2x -
    // 100.
    if (picture_.isNull() || size != size_ || picture_.devicePixelRatio() != ratio || !transform_.isInvertible())
        return std::nullopt;
    // Viewport pixels of the picture's zoom to those of this one: a zoom only scales and shifts.
    const QTransform placed = transform_.inverted() * transform;
    // Qt orders transform types by complexity, so anything above TxScale is a rotation, shear or
    // projection. The other tests turn away mirrored and unevenly stretched views.
    if (placed.type() > QTransform::TxScale || placed.m11() <= 0.0 || !qFuzzyCompare(placed.m11(), placed.m22()))
        return std::nullopt;
    return StandIn { &picture_, placed };
}

bool CanvasMarksLayer::draw_next_marks(const QTransform &transform, const QSize &size, qreal ratio, double budget_ms,
    int count, const std::function<void(QImage &, int)> &draw_mark)
{
    // A null next_, left by a drop or a finished picture, also restarts the drawing at mark 0.
    // That keeps next_mark_ meaningful: it indexes the caller's list, which must be the same from
    // call to call.
    if (next_.isNull() || transform != next_transform_ || size != next_size_ || next_.devicePixelRatio() != ratio) {
        next_ = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
        if (next_.isNull())
            return false;
        next_.setDevicePixelRatio(ratio);
        next_.fill(Qt::transparent);
        next_transform_ = transform;
        next_size_ = size;
        next_mark_ = 0;
    }
    QElapsedTimer spent;
    spent.start();
    // Time is checked after each mark, so a slow mark can overrun the budget but every call
    // advances. With 4 ms and marks of 3 ms, two are drawn. A count of 0 keeps an empty picture at
    // once.
    while (next_mark_ < count) {
        draw_mark(next_, next_mark_++);
        if (spent.nsecsElapsed() >= qint64(budget_ms * 1e6))
            break;
    }
    if (next_mark_ < count)
        return false;
    keep(std::move(next_), transform, size);
    next_ = QImage();
    return true;
}

void CanvasMarksLayer::note_plain_frame()
{
    // Resuming takes two plain frames: the first after a change only clears the flag, the second
    // finds it clear and zeroes the count, and the next frame may draw the layer again.
    if (!changed_since_frame_)
        unserved_drops_ = 0;
    changed_since_frame_ = false;
}

bool CanvasMarksLayer::in_mark(const QGraphicsItem *item)
{
    return item && annotation_item_of(item->topLevelItem());
}

// No value means the layer cannot be used, while an empty list is a valid answer: marks with
// nothing under them. Depth matters because the whole underlay is painted before the marks' single
// picture, so nothing may interleave with them.
std::optional<QList<QGraphicsItem *>> CanvasMarksLayer::settled_underlay(QGraphicsScene &scene)
{
    if (!scene.selectedItems().isEmpty())
        return std::nullopt;
    QList<QGraphicsItem *> underlay;
    for (QGraphicsItem *item : scene.items(Qt::AscendingOrder)) {
        if (item->parentItem())
            continue;
        if (annotation_item_of(item)) {
            if (item->zValue() < ANNOTATION_DEPTH_FLOOR)
                return std::nullopt;
            continue;
        }
        if (!item->isVisible())
            continue;
        // Only plain pictures below every mark are painted under the layer, as Qt paints them.
        const bool plain_picture = dynamic_cast<QGraphicsPixmapItem *>(item) && item->childItems().isEmpty()
            && !item->graphicsEffect() && item->cacheMode() == QGraphicsItem::NoCache
            && !(item->flags() & (QGraphicsItem::ItemClipsToShape | QGraphicsItem::ItemIgnoresTransformations));
        if (!plain_picture || item->zValue() >= ANNOTATION_DEPTH_FLOOR)
            return std::nullopt;
        underlay << item;
    }
    return underlay;
}

#include "moc_canvas_marks_layer.cpp"
