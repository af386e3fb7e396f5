#pragma once

#include <QGraphicsItem>

#include <functional>
#include <memory>

class AnnotationRecord;
class ProjectManager;

// Builds an annotation record's graphics item: (record, project manager) -> a new item owned by
// the caller, registered in the live-item registry, or null when the kind has no item.
using AnnotationItemCreator
    = std::function<QGraphicsItem *(const std::shared_ptr<AnnotationRecord> &, ProjectManager *)>;

// The one place that maps a record kind to its item class; the lookup uses the record's exact
// kind. Null for a null record and for a kind without an item class. Plan records have none:
// the annotation scene shows the plan only through its overlay.
QGraphicsItem *create_annotation_item(const std::shared_ptr<AnnotationRecord> &record, ProjectManager *project_manager);

// For tests only: while it lives, create_annotation_item answers through the given creator
// instead of the item classes (one override at a time; the previous one comes back after).
class ScopedAnnotationItemCreatorOverride
{
public:
    explicit ScopedAnnotationItemCreatorOverride(AnnotationItemCreator creator);
    ~ScopedAnnotationItemCreatorOverride();
    ScopedAnnotationItemCreatorOverride(const ScopedAnnotationItemCreatorOverride &) = delete;
    ScopedAnnotationItemCreatorOverride &operator=(const ScopedAnnotationItemCreatorOverride &) = delete;

private:
    AnnotationItemCreator previous_;
};
