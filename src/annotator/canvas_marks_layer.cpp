#include "annotator/canvas_marks_layer.h"

#include "annotator/items/annotation_depths.h"
#include "annotator/items/annotation_item_interface.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>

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
    if (!picture_.isNull())
        unserved_drops_ = served_ ? 0 : unserved_drops_ + 1;
    picture_ = QImage();
}

void CanvasMarksLayer::scene_changed()
{
    changed_since_frame_ = true;
    drop();
}

void CanvasMarksLayer::note_plain_frame()
{
    if (!changed_since_frame_)
        unserved_drops_ = 0;
    changed_since_frame_ = false;
}

bool CanvasMarksLayer::in_mark(const QGraphicsItem *item)
{
    return item && annotation_item_of(item->topLevelItem());
}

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
