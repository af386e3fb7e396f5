#pragma once

#include <QString>

#include <memory>
#include <vector>

class PlanRecord;
class ProjectManager;
class QGraphicsItem;
class Record;

// What the move command needs of the tab whose items it moves (the annotation tab, the plan
// tab): the project, the item that currently shows a record, and the unsaved mark. The move
// command asks at each execute and undo, so nothing it holds outlives a rebuild of the scene.
class MoveItemsOwner
{
public:
    virtual ~MoveItemsOwner() = default;

    // The project whose records the items show; null when the owner has none any more.
    virtual ProjectManager *move_owner_project() = 0;
    // The item of the owner's scene showing the record with this id, or null.
    virtual QGraphicsItem *find_item_for_record(const QString &record_id) = 0;
    // The record an item of the owner's scene shows, or null.
    virtual std::shared_ptr<Record> record_of_item_shown(QGraphicsItem *item) = 0;
    // Puts the record into the item (when it is not already the item's) and makes the item follow it.
    virtual void show_record_on_item(QGraphicsItem *item, const std::shared_ptr<Record> &record) = 0;
    // Marks the owner's work (and the project) unsaved.
    virtual void mark_as_unsaved() = 0;
    // A list of records the move keeps in step besides the project's lists (the plan tab's
    // list); null when the owner has none.
    virtual std::vector<std::shared_ptr<PlanRecord>> *project_items() { return nullptr; }
};
