#include "annotator/commands/delete_items_command.h"

#include "annotator/commands/item_command_support.h"

#include "annotator/items/annotation_item_lookup.h"
#include "foundation/qt_safety.h"
#include "foundation/stale_object_error.h"
#include "project/held_records.h"
#include "project/project_manager.h"
#include "project/record.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QSet>

#include <algorithm>

DeleteItemsCommand::DeleteItemsCommand(const ItemCommandTarget &target, const QList<QGraphicsItem *> &items_to_delete)
    : target_(target)
{
    ProjectManager *project = target_.project;
    if (!project)
        return;
    QSet<QString> seen;
    for (QGraphicsItem *item : items_to_delete) {
        if (!is_qt_object_valid(item))
            continue;
        const QString id = record_id_of_item(item);
        const std::shared_ptr<AnnotationRecord> record = item_commands::find_project_record(*project, id);
        if (!record || seen.contains(id))
            continue;
        seen.insert(id);
        deletions_.push_back({ id, record->deep_copy() });
    }
}

void DeleteItemsCommand::execute()
{
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    const QStringList deleted = ids();
    item_commands::require_project_records(*project, deleted, QStringLiteral("DeleteItemsCommand"));
    // A deleted group takes its members along, and the links to them.
    QSet<QString> gone;
    for (const Deletion &deletion : deletions_) {
        for (const QString &id : record_and_member_ids(*deletion.saved))
            gone.insert(id);
    }
    cut_links_ = record_links::links_to(project->document(), gone);

    // All places first: removing one record moves the later ones up.
    for (Deletion &deletion : deletions_)
        deletion.index = item_commands::project_record_index(*project, deletion.id);
    project->remove_annotations(deleted);
    item_commands::select_only(target_.scene, {});
}

void DeleteItemsCommand::undo()
{
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    item_commands::require_absent_records(*project, ids(), QStringLiteral("DeleteItemsCommand"));
    RecordDocument &document = project->document();
    RecordDocument::Batch batch(document);
    for (const Deletion *deletion : item_commands::by_former_place(deletions_))
        document.insert_annotation(deletion->saved->deep_copy(), deletion->index);
    record_links::restore_links(document, cut_links_);
}

QStringList DeleteItemsCommand::ids() const
{
    QStringList list;
    for (const Deletion &deletion : deletions_)
        list << deletion.id;
    return list;
}

QStringList DeleteItemsCommand::touched_record_ids() const
{
    QStringList ids;
    for (const Deletion &deletion : deletions_) {
        ids << deletion.id;
        if (deletion.saved)
            item_commands::append_referenced_ids(*deletion.saved, ids);
    }
    for (const record_links::LinkState &link : cut_links_)
        ids << link.holder_id << link.linked_probe_ids;
    return ids;
}
