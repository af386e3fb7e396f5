#include "annotator/items/base_annotation_item.h"

BaseAnnotationItem::BaseAnnotationItem(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent)
    : QGraphicsItem(parent)
    , AnnotationItemInterface(std::move(record))
{
    // Selectable only: dragging goes through the edit tool and its commands.
    setFlag(ItemIsSelectable, true);
    setFlag(ItemIsMovable, false);
    // Marks are redrawn on every pan over a large photo; a device cache makes that a blit
    // (measured by the canvas benchmark). update_from_model() and selection changes repaint.
    setCacheMode(DeviceCoordinateCache);
}

BaseAnnotationItem::~BaseAnnotationItem() = default;
