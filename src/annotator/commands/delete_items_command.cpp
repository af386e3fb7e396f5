/*
 * Takes top-level records out of the project's document and can put them back. The constructors
 * reduce the request to distinct ids, and execute() swaps those for the removed records, their
 * places and the cut links, all kept in removed_. undo() feeds that state back into the document,
 * so it relies on the execute() before it. Both check the document before changing it.
 */
#include "annotator/commands/delete_items_command.h"

#include "annotator/commands/item_command_support.h"

#include "annotator/items/annotation_item_lookup.h"
#include "foundation/qt_safety.h"
#include "foundation/stale_object_error.h"
#include "project/record.h"

#include <QSet>

namespace {

// Repeats pass through here; the constructor taking ids drops them.
QStringList record_ids_of(const QList<QGraphicsItem *> &items)
{
    QStringList ids;
    ids.reserve(items.size());
    for (QGraphicsItem *item : items) {
        if (is_qt_object_valid(item))
            ids << record_id_of_item(item);
    }
    return ids;
}

} // namespace

DeleteItemsCommand::DeleteItemsCommand(const ItemCommandTarget &target, const QList<QGraphicsItem *> &items_to_delete)
    : DeleteItemsCommand(target, record_ids_of(items_to_delete))
{ }

DeleteItemsCommand::DeleteItemsCommand(const ItemCommandTarget &target, const QStringList &record_ids)
    : target_(target)
{
    ProjectManager *project = target_.project;
    if (!project)
        return;
    QSet<QString> seen;
    seen.reserve(record_ids.size());
    ids_.reserve(record_ids.size());
    for (const QString &id : record_ids) {
        // A set that did not grow has met the id before: A, B, A keeps A, B, as the second A
        // leaves the size at 2.
        const qsizetype before = seen.size();
        seen.insert(id);
        if (seen.size() != before && project->document().holds_top_level(id))
            ids_ << id;
    }
}

void DeleteItemsCommand::execute()
{
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    item_commands::require_project_records(*project, ids_, QStringLiteral("DeleteItemsCommand"));
    // Read before the removal, since afterwards the list no longer tells where the deleted ids
    // stood.
    order_before_ = project->document().top_level_ids();
    // A deleted group takes its members along, and the links to them.
    removed_ = project->remove_annotations(ids_);
    item_commands::select_only(target_.scene, {});
}

void DeleteItemsCommand::undo()
{
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    item_commands::require_absent_records(*project, ids_, QStringLiteral("DeleteItemsCommand"));
    RecordDocument &document = project->document();
    {
        RecordDocument::Batch batch(document);
        document.insert_annotations(removed_.records, removed_.places);
        // Records that left below them since (a layer removed) moved the places up.
        document.reorder_annotations(order_before_, ids_);
        // Comes last, when the records these links may name are back in the document.
        record_links::restore_links(document, removed_.cut_links);
    }
    // The records are the document's again.
    removed_.records.clear();
    removed_.places.clear();
    order_before_.clear();
}

QStringList DeleteItemsCommand::touched_record_ids() const
{
    QStringList ids = ids_;
    // Records are held only while the deletion stands, so the other branch also serves a command
    // not yet executed.
    if (!removed_.records.empty()) {
        for (const std::shared_ptr<AnnotationRecord> &record : removed_.records)
            item_commands::append_referenced_ids(*record, ids);
    } else if (target_.project) {
        // Undone: the records are the document's again, and a redo takes them as they are.
        for (const QString &id : ids_) {
            if (const std::shared_ptr<AnnotationRecord> record = target_.project->document().find_top_level(id))
                item_commands::append_referenced_ids(*record, ids);
        }
    }
    // A link's holder may have survived the deletion and so be missing from ids_, yet both
    // directions change it.
    for (const record_links::LinkState &link : removed_.cut_links)
        ids << link.holder_id << link.linked_probe_ids;
    return ids;
}
