#include "annotator/items/annotator_group_item.h"

#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "project/annotation_models.h"

#include <QPainter>

GroupItem::GroupItem(std::shared_ptr<AnnotationRecord> record, ProjectManager *project_manager, QGraphicsItem *parent)
    : BaseAnnotationItem(std::move(record), parent)
    , project_manager_(project_manager)
{
    update_from_model();
}

GroupItem::~GroupItem() = default;

void GroupItem::rebuild_children(const QStringList &ids)
{
    for (QGraphicsItem *child : child_graphics_)
        delete child;
    child_graphics_.clear();
    child_member_index_.clear();
    const MemberList &members = typed_model<GroupModel>().child_models;
    for (std::size_t i = 0; i < members.size(); ++i) {
        QGraphicsItem *child = create_annotation_item(members[i], project_manager_);
        if (!child)
            continue;
        // A member is handled through its group only: selected alone it would be copied, moved,
        // grouped or duplicated a second time beside the group.
        child->setFlag(ItemIsSelectable, false);
        child->setParentItem(this);
        child_graphics_.push_back(child);
        child_member_index_.push_back(i);
    }
    built_from_ids_ = ids;
}

void GroupItem::update_from_model()
{
    const MemberList &members = typed_model<GroupModel>().child_models;
    QStringList ids;
    ids.reserve(qsizetype(members.size()));
    for (const auto &member : members)
        ids << (member ? annotation_record_id(*member) : QString());
    if (!built_from_ids_ || *built_from_ids_ != ids) {
        rebuild_children(ids);
    } else {
        for (std::size_t i = 0; i < child_graphics_.size(); ++i) {
            if (AnnotationItemInterface *child = annotation_item_of(child_graphics_[i]))
                child->set_model(members[child_member_index_[i]]);
        }
    }
    // Every member kind follows, texts and lead letters as much as marks.
    for (QGraphicsItem *child : child_graphics_) {
        if (AnnotationItemInterface *item = annotation_item_of(child))
            item->update_from_model();
    }
    hold_bounds();
    update();
}

QRectF GroupItem::bounds_of_look() const
{
    // From the children's own bounds, not Qt's kept union of them, which a child moved while
    // the group is in no scene leaves as it was.
    QRectF bounds;
    for (const QGraphicsItem *child : child_graphics_)
        bounds |= child->mapRectToParent(child->boundingRect());
    return bounds;
}

std::optional<HandleType> GroupItem::get_handle_at(const QPointF &scene_point)
{
    const QRectF bounds = boundingRect();
    if (bounds.isEmpty())
        return std::nullopt;
    const QPointF local = mapFromScene(scene_point);
    if (local.x() < bounds.left() || local.x() > bounds.right() || local.y() < bounds.top()
        || local.y() > bounds.bottom())
        return std::nullopt;
    return HandleType::BODY;
}

void GroupItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (shows_selection_on(painter))
        _draw_selection_outline(painter, boundingRect());
}
