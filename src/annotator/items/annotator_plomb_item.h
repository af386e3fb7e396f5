#pragma once

#include "annotator/items/annotator_text_item_base.h"

// Shows one lead letter (`PlombModel`) in upper case; the record keeps the case it was given.
class PlombItem : public AnnotationTextItemBase
{
public:
    // The record must be a PlombModel.
    explicit PlombItem(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent = nullptr);

protected:
    QString displayed_text(const QString &record_text) const override { return record_text.toUpper(); }
};
