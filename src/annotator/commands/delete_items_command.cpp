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
        deletions_.push_back({ id, record->deep_copy(), item->zValue() });
    }
}

void DeleteItemsCommand::execute()
{
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    QGraphicsScene *scene = target_.scene;

    const QStringList deleted = ids();
    item_commands::require_project_records(*project, deleted, QStringLiteral("DeleteItemsCommand"));
    // A deleted group takes its members along, and the links to them.
    QSet<QString> gone;
    for (const Deletion &deletion : deletions_) {
        for (const QString &id : record_and_member_ids(*deletion.saved))
            gone.insert(id);
    }
    cut_links_ = item_commands::links_to(*project, gone);

    // All places first: removing one record moves the later ones up.
    const QHash<QString, int> places = item_commands::project_record_places(*project);
    for (Deletion &deletion : deletions_)
        deletion.index = places.value(deletion.id, -1);
    for (Deletion &deletion : deletions_) {
        item_commands::remove_project_record(*project, deletion.id);
        if (const auto depth = item_commands::discard_items_for(scene, deletion.id))
            deletion.depth = *depth;
    }
    item_commands::refresh_boxes(scene, cut_links_);
    if (scene)
        scene->clearSelection();
}

void DeleteItemsCommand::undo()
{
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    QGraphicsScene *scene = target_.scene;
    item_commands::require_absent_records(*project, ids(), QStringLiteral("DeleteItemsCommand"));
    for (const Deletion *deletion : item_commands::by_former_place(deletions_)) {
        const std::shared_ptr<AnnotationRecord> record = deletion->saved->deep_copy();
        item_commands::insert_project_record(*project, record, deletion->index);
        if (QGraphicsItem *item = item_commands::make_item(record, project)) {
            item->setZValue(deletion->depth);
            if (scene)
                scene->addItem(item);
            else
                delete item;
        }
    }
    item_commands::stack_as_listed(*project, scene);
    item_commands::restore_links(*project, scene, cut_links_);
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
    item_commands::append_ids_in_links(cut_links_, ids);
    return ids;
}
