/*
 * Gives hand-drawn items their selection flags, reports their scene changes, and routes new bounds
 * through Qt's geometry notice.
 */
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
    // Qt sends this after the change, on removal too, when scene() is already null.
    if (change == ItemSceneHasChanged)
        note_scene_entry(this);
    return QGraphicsItem::itemChange(change, value);
}

// Calls a pure virtual, so it must not run from this class's constructor or destructor.
void BaseAnnotationItem::hold_bounds()
{
    held_bounds_.take(bounds_of_look(), [this] { prepareGeometryChange(); });
}
