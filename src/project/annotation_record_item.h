#pragma once

#include <memory>

class AnnotationRecord;

// What a graphics item of the annotation scene offers when it displays one of the project's
// annotation records: the record itself (its `model`). Code that only holds QGraphicsItem
// pointers (the export, which must tell annotations from the background, the plan overlay,
// handles and previews) asks for it with dynamic_cast.
class AnnotationRecordItem
{
public:
    virtual ~AnnotationRecordItem() = default;
    // The record shown, the very object of the project's list; null while the item shows none.
    virtual std::shared_ptr<AnnotationRecord> displayed_record() const = 0;
    // Whether the item's paint keeps the order of an export's layers itself (LayerSink): it hands
    // its drawing to the sink, or waits for the sink before painting in place. An item that says
    // no is waited for by the export before it paints.
    virtual bool keeps_layer_order() const { return false; }
};
