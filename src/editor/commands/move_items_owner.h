#pragma once

#include <QString>

#include <memory>
#include <vector>

class PlanRecord;
class ProjectManager;
class QGraphicsItem;
class Record;

// What the move command needs of the tab whose items it moves (the annotation tab, the plan
// tab): the project, the record an item shows, and the unsaved mark. The move command asks at
// each execute and undo, so nothing it holds outlives a rebuild of the scene.
class MoveItemsOwner
{
public:
    virtual ~MoveItemsOwner() = default;

    // The project whose records the items show; null when the owner has none any more.
    virtual ProjectManager *move_owner_project() = 0;
    // The record an item of the owner's scene shows, or null.
    virtual std::shared_ptr<Record> record_of_item_shown(QGraphicsItem *item) = 0;
    // Marks the owner's work (and the project) unsaved.
    virtual void mark_as_unsaved() = 0;
};
