/*
 * Adds to the shared text item a check that the record is a free text, then the first update.
 */
#include "annotator/items/annotator_text_item.h"

#include "project/record.h"

#include <stdexcept>

TextItem::TextItem(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent)
    : AnnotationTextItemBase(std::move(record), parent)
{
    if (model()->kind() != AnnotationKind::Text)
        throw std::invalid_argument("TextItem needs a TextModel");
    update_from_model();
}
