/*
 * Answers which record an item shows and which items show a record. The first goes through a cast
 * to AnnotationRecordItem, so items of other classes yield null or an empty id; the second asks
 * the scene's AnnotationItemIndex, once a null scene or an empty id has been answered with
 * nothing. top_level_items() readies a selection by replacing nested items with their group.
 */
#include "annotator/items/annotation_item_lookup.h"

#include "annotator/items/annotation_item_index.h"
#include "annotator/items/annotation_item_interface.h"
#include "project/annotation_record_item.h"
#include "project/record.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QSet>

QString annotation_record_id(const AnnotationRecord &record)
{
    return record.record_id();
}

QString annotation_record_layer_id(const AnnotationRecord &record)
{
    return record.text_field("layer_id");
}

std::shared_ptr<AnnotationRecord> record_of_item(const QGraphicsItem *item)
{
    // The cast gives null for a null item too, so callers need no check of their own.
    const auto *shown = dynamic_cast<const AnnotationRecordItem *>(item);
    return shown ? shown->displayed_record() : nullptr;
}

QString record_id_of_item(const QGraphicsItem *item)
{
    const std::shared_ptr<AnnotationRecord> record = record_of_item(item);
    return record ? annotation_record_id(*record) : QString();
}

QGraphicsItem *find_annotation_item(QGraphicsScene *scene, const QString &record_id)
{
    if (!scene || record_id.isEmpty())
        return nullptr;
    return AnnotationItemIndex::of(scene)->find(record_id);
}

QList<QGraphicsItem *> find_annotation_items(QGraphicsScene *scene, const QString &record_id)
{
    if (!scene || record_id.isEmpty())
        return {};
    return AnnotationItemIndex::of(scene)->find_all(record_id);
}

QList<QGraphicsItem *> top_level_items(const QList<QGraphicsItem *> &items)
{
    QList<QGraphicsItem *> tops;
    tops.reserve(items.size());
    QSet<QGraphicsItem *> seen;
    seen.reserve(items.size());
    for (QGraphicsItem *item : items) {
        // An item without a parent is its own top-level item, an annotation or not.
        AnnotationItemInterface *top = item && item->parentItem() ? top_level_annotation_item(item) : nullptr;
        QGraphicsItem *kept = top ? top->graphics_item() : item;
        if (!kept)
            continue;
        // The growth of the set tells whether the item is new: two members of one group lead to
        // the same top, and only the first of them appends it.
        const qsizetype before = seen.size();
        seen.insert(kept);
        if (seen.size() != before)
            tops << kept;
    }
    return tops;
}
