/*
 * Turns changes of the project's plan records into edits of the plan scene's items. A change batch
 * or a full refresh is reduced to a set of record ids; for each id, reconcile compares the record
 * in the document with the item in the id map and then keeps, redraws, removes or makes an item.
 * The map holds guarded pointers, so an item destroyed by a scene clear reads as null and counts
 * as absent.
 */
#include "plan/plan_scene_sync.h"

#include "editor/items/item_highlight_manager.h"
#include "editor/items/scene_removal.h"
#include "plan/items/plan_record_item.h"
#include "project/record_document.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QSignalBlocker>

PlanSceneSync::PlanSceneSync(QGraphicsScene *scene, RecordDocument *document, ItemFactory factory)
    : scene_(scene)
    , document_(document)
    , factory_(std::move(factory))
{
    if (document_) {
        document_->add_listener(this);
        // The weak token lets the destructor tell whether the raw document pointer may still be
        // used.
        document_lifetime_ = document_->lifetime();
    }
}

PlanSceneSync::~PlanSceneSync()
{
    // The project may go first when the window closes.
    if (document_ && !document_lifetime_.expired())
        document_->remove_listener(this);
}

QGraphicsItem *PlanSceneSync::item_for(const QString &record_id) const
{
    return items_.value(record_id).get();
}

void PlanSceneSync::show_all()
{
    if (!scene_ || !document_)
        return;
    QSet<QString> ids;
    // Entries whose item died or left the scene are dropped. The ids of the others join the set,
    // so an item whose record is gone gets removed as well.
    for (auto it = items_.begin(); it != items_.end();) {
        QGraphicsItem *item = it->get();
        if (!item || item->scene() != scene_) {
            it = items_.erase(it);
        } else {
            ids.insert(it.key());
            ++it;
        }
    }
    for (const auto &record : document_->plan_objects())
        ids.insert(record->record_id());
    // No id is passed as refreshed, so an item already showing its very record is not redrawn.
    reconcile(ids, {});
}

void PlanSceneSync::document_changed(const DocumentChangeBatch &batch)
{
    if (!scene_ || !document_)
        return;
    if (batch.has(ChangeKind::Reset, ChangePart::Plan)) {
        show_all();
        return;
    }
    // A record changed in place is still the same object, which the pointer comparison in
    // reconcile cannot notice; these ids force its redraw.
    const QSet<QString> refreshed = batch.ids(ChangeKind::FieldsChanged, ChangePart::Plan);
    QSet<QString> ids = batch.ids(ChangePart::Plan);
    if (!ids.isEmpty())
        reconcile(ids, refreshed);
}

void PlanSceneSync::reconcile(const QSet<QString> &ids, const QSet<QString> &refreshed)
{
    QList<QGraphicsItem *> doomed;
    QSet<QString> to_make;
    for (const QString &id : ids) {
        const std::shared_ptr<PlanRecord> record = document_->find_plan_object(id);
        QGraphicsItem *item = items_.value(id).get();
        // An item outside this scene is forgotten but not deleted here, and a new one is made if
        // the record exists.
        if (item && item->scene() != scene_)
            item = nullptr;
        PlanRecordItem *shown = plan_record_item(item);
        if (!record || !shown) {
            if (item)
                doomed << item;
            items_.remove(id);
            if (record)
                to_make.insert(id);
            continue;
        }
        // Same id but another record object: the item is rebound, or deleted and made anew when it
        // refuses the record.
        if (shown->model() != record) {
            if (!shown->set_model(record)) {
                doomed << item;
                items_.remove(id);
                to_make.insert(id);
                continue;
            }
            shown->update_from_model();
        } else if (refreshed.contains(id)) {
            shown->update_from_model();
        }
    }
    if (!doomed.isEmpty()) {
        // An item leaves with its own look: its flash ends first.
        get_highlight_manager().end_flashes_of(doomed);
        const qsizetype selected_before = scene_->selectedItems().size();
        {
            // Listeners must not run on a half-removed selection, so the scene stays silent until
            // the items are deleted; one selectionChanged follows if the selected count differs.
            const QSignalBlocker quiet(scene_.data());
            remove_items_from_scene(*scene_, doomed, items_.size());
            qDeleteAll(doomed);
        }
        if (scene_->selectedItems().size() != selected_before)
            emit scene_->selectionChanged();
    }
    if (to_make.isEmpty())
        return;
    // From the top of the drawing down: each new item goes under the item of the nearest later
    // record, so the plan stacks as its records are listed (plan items are siblings at one depth).
    const PlanObjectList &records = document_->plan_objects();
    // Each id in to_make has a record, so equal sizes mean that the whole list is to be made.
    if (std::size_t(to_make.size()) == records.size()) {
        // A whole plan: each item added above the one before, as listed.
        for (const auto &record : records) {
            const QString id = record->record_id();
            if (items_.contains(id))
                continue;
            if (QGraphicsItem *item = factory_ ? factory_(record) : nullptr) {
                scene_->addItem(item);
                items_.insert(id, item);
            }
        }
        return;
    }
    QGraphicsItem *above = nullptr;
    for (std::size_t i = records.size(); i-- > 0;) {
        const QString id = records[i]->record_id();
        QGraphicsItem *item = items_.value(id).get();
        if (!item && to_make.contains(id)) {
            item = factory_ ? factory_(records[i]) : nullptr;
            if (item) {
                scene_->addItem(item);
                items_.insert(id, item);
                // addItem puts the new item on top. With A and C shown and B listed between them,
                // the stack reads A, C, B until stackBefore gives A, B, C. stackBefore works among
                // siblings only, hence the parent check.
                if (above && above->parentItem() == item->parentItem() && above->zValue() == item->zValue())
                    item->stackBefore(above);
            }
        }
        if (item)
            above = item;
    }
}
