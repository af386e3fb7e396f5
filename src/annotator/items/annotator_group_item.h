#pragma once

#include "annotator/items/base_annotation_item.h"

#include <QStringList>

#include <vector>

class GroupModel;
class ProjectManager;

// Shows a group record as its members' own items, parented to it. The group stays at the scene
// origin, so every child places itself from its record in scene coordinates. Children come from
// the one item factory, so every kind with an item class is shown inside a group as outside.
class GroupItem : public BaseAnnotationItem
{
public:
    // `project_manager` may be null; it is handed to the children that need one.
    GroupItem(std::shared_ptr<AnnotationRecord> record, ProjectManager *project_manager,
        QGraphicsItem *parent = nullptr);
    ~GroupItem() override;

    // Rebuilds the children only when the ordered member ids changed; otherwise hands each
    // child the group's current member at its place (the record may have been replaced by a
    // copy) and updates it.
    void update_from_model() override;
    // BODY inside the children's bounds; never for a group without child items.
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    ProjectManager *project_manager() const { return project_manager_; }
    // The child items, in the order of the record's members that have an item class.
    const std::vector<QGraphicsItem *> &child_graphics() const { return child_graphics_; }

protected:
    // The union of the children's bounds, grandchildren included; empty without children.
    QRectF bounds_of_look() const override;

private:
    void rebuild_children(const QStringList &ids);

    ProjectManager *project_manager_;
    std::vector<QGraphicsItem *> child_graphics_;
    // Per child item, the index of the member it shows.
    std::vector<std::size_t> child_member_index_;
    std::optional<QStringList> built_from_ids_;
};
