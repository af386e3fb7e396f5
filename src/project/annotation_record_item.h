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
};
