#include "annotator/items/annotator_item_factory.h"

#include "annotator/items/annotator_probe_item.h"

#include "project/record.h"

namespace {

AnnotationItemCreator &creator_override()
{
    static AnnotationItemCreator creator;
    return creator;
}

} // namespace

QGraphicsItem *create_annotation_item(const std::shared_ptr<AnnotationRecord> &record, ProjectManager *project_manager)
{
    if (!record)
        return nullptr;
    if (const AnnotationItemCreator &creator = creator_override())
        return creator(record, project_manager);
    // One line per item class, each built with what it needs: the sample, group and ZPSO
    // items also take the project manager.
    switch (record->kind()) {
    case AnnotationKind::Annotation:
        return new AnnotationItem(record, project_manager);
    case AnnotationKind::Zpso:
    case AnnotationKind::Text:
    case AnnotationKind::Plomb:
    case AnnotationKind::Logo:
    case AnnotationKind::Group:
    case AnnotationKind::Highlight:
    case AnnotationKind::Shape:
    case AnnotationKind::Zone:
        break;
    }
    (void)project_manager;
    return nullptr;
}

ScopedAnnotationItemCreatorOverride::ScopedAnnotationItemCreatorOverride(AnnotationItemCreator creator)
    : previous_(std::exchange(creator_override(), std::move(creator)))
{ }

ScopedAnnotationItemCreatorOverride::~ScopedAnnotationItemCreatorOverride()
{
    creator_override() = std::move(previous_);
}
