/*
 * Builds the item for a lead letter, checking the record's kind before its own update and throwing
 * on another kind.
 */
#include "annotator/items/annotator_plomb_item.h"

#include "project/record.h"

#include <stdexcept>

PlombItem::PlombItem(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent)
    : AnnotationTextItemBase(std::move(record), parent)
{
    if (model()->kind() != AnnotationKind::Plomb)
        throw std::invalid_argument("PlombItem needs a PlombModel");
    update_from_model();
}
