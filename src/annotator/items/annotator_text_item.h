#pragma once

#include "annotator/items/annotator_text_item_base.h"

// Shows one free text (`TextModel`) as written.
class TextItem : public AnnotationTextItemBase
{
public:
    // The record must be a TextModel.
    explicit TextItem(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent = nullptr);

protected:
    QString displayed_text(const QString &record_text) const override { return record_text; }
};
