#include "annotator/items/base_annotation_item.h"

BaseAnnotationItem::BaseAnnotationItem(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent)
    : QGraphicsItem(parent)
    , AnnotationItemInterface(std::move(record))
{
    // Selectable only: dragging goes through the edit tool and its commands.
    setFlag(ItemIsSelectable, true);
    setFlag(ItemIsMovable, false);
}

BaseAnnotationItem::~BaseAnnotationItem() = default;

QVariant BaseAnnotationItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemSceneHasChanged)
        note_scene_entry(this);
    return QGraphicsItem::itemChange(change, value);
}

void BaseAnnotationItem::hold_bounds()
{
    const QRectF bounds = bounds_of_look();
    if (bounds == held_bounds_)
        return;
    prepareGeometryChange();
    held_bounds_ = bounds;
}
