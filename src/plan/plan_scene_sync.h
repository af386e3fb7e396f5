#pragma once

#include "foundation/qt_safety.h"
#include "project/document_changes.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class PlanRecord;
class QGraphicsItem;
class QGraphicsScene;
class RecordDocument;

// Keeps the plan scene showing the project's plan records: one item per record, made by the
// plan item factory, stacked as the records are listed. It follows the document's changes:
// records added get items, records removed lose theirs, records replaced or changed are shown
// anew. The plan commands change records only; this is the one place that makes and removes plan
// items. Interface thread only.
class PlanSceneSync : public DocumentListener
{
public:
    using ItemFactory = std::function<QGraphicsItem *(const std::shared_ptr<PlanRecord> &)>;

    // Listens to the document until destroyed; neither the scene nor the document is owned.
    PlanSceneSync(QGraphicsScene *scene, RecordDocument *document, ItemFactory factory);
    ~PlanSceneSync() override;
    PlanSceneSync(const PlanSceneSync &) = delete;
    PlanSceneSync &operator=(const PlanSceneSync &) = delete;

    // Every plan record shown as if just added (after the scene was cleared).
    void show_all();
    // The item this synchroniser made for the record with this id; null when none.
    QGraphicsItem *item_for(const QString &record_id) const;

    void document_changed(const DocumentChangeBatch &batch) override;

private:
    void reconcile(const QSet<QString> &ids, const QSet<QString> &refreshed);

    QPointer<QGraphicsScene> scene_;
    RecordDocument *document_;
    std::weak_ptr<const void> document_lifetime_;
    ItemFactory factory_;
    QHash<QString, GraphicsItemPointer<QGraphicsItem>> items_;
};
