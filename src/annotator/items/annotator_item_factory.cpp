/*
 * Turns a record into a new graphics item chosen by the record's kind. A creator override, held in
 * one function-local static, replaces that choice entirely while it is set. GroupItem calls
 * create_annotation_item() for its members, so groups nest through this function and an override
 * reaches their children as well.
 */
#include "annotator/items/annotator_item_factory.h"

#include "annotator/items/annotator_group_item.h"
#include "annotator/items/annotator_highlight_item.h"
#include "annotator/items/annotator_logo_item.h"
#include "annotator/items/annotator_plomb_item.h"
#include "annotator/items/annotator_probe_item.h"
#include "annotator/items/annotator_shape_item.h"
#include "annotator/items/annotator_text_item.h"
#include "annotator/items/annotator_zone_item.h"
#include "annotator/items/annotator_zpso_item.h"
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
    // An empty std::function tests false, which leads on to the switch. A null answer from an
    // override is returned as it is, without falling back to the item classes.
    if (const AnnotationItemCreator &creator = creator_override())
        return creator(record, project_manager);
    // One line per item class, each built with what it needs: the sample, group and ZPSO
    // items also take the project manager.
    switch (record->kind()) {
    case AnnotationKind::Annotation: return new AnnotationItem(record, project_manager);
    case AnnotationKind::Zpso: return new ZPSOItem(record, project_manager);
    case AnnotationKind::Text: return new TextItem(record);
    case AnnotationKind::Plomb: return new PlombItem(record);
    case AnnotationKind::Logo: return new LogoItem(record);
    case AnnotationKind::Group: return new GroupItem(record, project_manager);
    case AnnotationKind::Highlight: return new HighlightItem(record);
    case AnnotationKind::Shape: return new ShapeItem(record);
    case AnnotationKind::Zone: return new ZoneItem(record);
    }
    // Reached by a kind without a case above; GroupItem skips such a member.
    return nullptr;
}

ScopedAnnotationItemCreatorOverride::ScopedAnnotationItemCreatorOverride(AnnotationItemCreator creator)
    : previous_(std::exchange(creator_override(), std::move(creator)))
{ }

// Overrides must end in reverse order: with B set over A, the end of B brings A back.
ScopedAnnotationItemCreatorOverride::~ScopedAnnotationItemCreatorOverride()
{
    creator_override() = std::move(previous_);
}
