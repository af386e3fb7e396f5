#pragma once

#include <QList>
#include <QString>

#include <memory>

class AnnotationRecord;
class QGraphicsItem;
class QGraphicsScene;

// Reading annotation items and their records without knowing the item classes. Every
// annotation item of ours answers through AnnotationRecordItem; other items (photo, plan
// overlay, previews) answer null.

// The record's `id` ("" for a kind without one, which no annotation kind is).
QString annotation_record_id(const AnnotationRecord &record);
// The record's `layer_id` as stored ("" when empty).
QString annotation_record_layer_id(const AnnotationRecord &record);

// The record an item shows, or null.
std::shared_ptr<AnnotationRecord> record_of_item(const QGraphicsItem *item);
// The record id an item shows, or "" when it shows none.
QString record_id_of_item(const QGraphicsItem *item);

// The selected items as the operations on a selection take them: each annotation item replaced
// by its outermost group, so a group and its members are never handled twice; other items kept.
// In order, each once.
QList<QGraphicsItem *> top_level_items(const QList<QGraphicsItem *> &items);

// The first item of the scene, in Qt's default order (topmost first), that shows a record with
// this id; group children included. Null when there is none, for an empty id and without a scene.
// Found through the scene's item index (AnnotationItemIndex), not by walking the scene.
QGraphicsItem *find_annotation_item(QGraphicsScene *scene, const QString &record_id);
// Every item of the scene showing a record with this id, in the same order.
QList<QGraphicsItem *> find_annotation_items(QGraphicsScene *scene, const QString &record_id);
