#pragma once

#include "annotator/items/annotation_item_interface.h"
#include "editor/items/held_bounds.h"
#include "foundation/qt_safety.h"

#include <QGraphicsItem>

#include <memory>

class AnnotationRecord;

// Base of the annotation items drawn by hand (marks, shapes, logos, areas, groups): a plain
// graphics item offering the annotation item interface. Texts and lead letters offer the same
// interface on Qt's text item instead (AnnotationTextItemBase).
//
// Items are selectable but not movable in Qt's sense: a record moves only through commands,
// never because Qt dragged its item. Every item registers itself as alive for its whole life.
class BaseAnnotationItem : public QGraphicsItem, public AnnotationItemInterface
{
public:
    // Keeps the record (which must not be null). Subclasses end their constructors with
    // update_from_model(), so that a new item already shows its record.
    explicit BaseAnnotationItem(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent = nullptr);
    ~BaseAnnotationItem() override;

    QGraphicsItem *graphics_item() override { return this; }
    const QGraphicsItem *graphics_item() const override { return this; }

    // The bounds held since the last hold_bounds, never read anew from the record: the record
    // changes before its item hears of it, and the scene files the item in its area index under
    // these bounds, to be found there again when the item leaves.
    QRectF boundingRect() const final { return held_bounds_.rect(); }

protected:
    // Subclasses that override it call this one too: the scene's item index hears of arrivals.
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

    // The bounds the item's look asks for now, in item coordinates, from what the item took of
    // its record (or from the record itself). Read by hold_bounds only.
    virtual QRectF bounds_of_look() const = 0;
    // For update_from_model, once the item has taken its look: when the bounds change, tells the
    // scene while it still files the item under the old ones, then holds the new ones.
    void hold_bounds();

private:
    LiveItemToken live_token_ { this };
    HeldBounds held_bounds_;
};
