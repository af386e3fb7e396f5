#include "annotator/commands/move_items_command.h"

#include "annotator/commands/item_command_support.h"
#include "annotator/commands/move_items_owner.h"
#include "annotator/tools/transform_logic.h"
#include "foundation/qt_safety.h"
#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "project/project_manager.h"

namespace move_items_detail {

QString record_id(const Record &record)
{
    const Json id = record.get_field("id");
    return id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString();
}

// Replaces the first entry with the id by the record, when the record is of the list's kind.
template <class List> void replace_by_id(List &list, const QString &id, const std::shared_ptr<Record> &record)
{
    using Entry = typename List::value_type::element_type;
    auto typed = std::dynamic_pointer_cast<Entry>(record);
    if (!typed)
        return;
    for (auto &entry : list) {
        if (entry && record_id(*entry) == id) {
            entry = typed;
            return;
        }
    }
}

template <class List> std::shared_ptr<Record> find_by_id(const List &list, const QString &id)
{
    for (const auto &entry : list) {
        if (entry && record_id(*entry) == id)
            return entry;
    }
    return nullptr;
}

} // namespace move_items_detail

MoveItemsCommand::MoveItemsCommand(
    const QList<QGraphicsItem *> &items_to_move, double dx, double dy, MoveItemsOwner *owner_tab)
    : dx_(dx)
    , dy_(dy)
    , owner_(owner_tab)
{
    if (!owner_)
        return;
    for (QGraphicsItem *item : items_to_move) {
        if (!is_qt_object_valid(item))
            continue;
        if (const std::shared_ptr<Record> record = owner_->record_of_item_shown(item)) {
            const QString id = move_items_detail::record_id(*record);
            if (!id.isEmpty() && !ids_.contains(id))
                ids_ << id;
        }
    }
}

void MoveItemsCommand::execute()
{
    move_by(dx_, dy_);
}

void MoveItemsCommand::undo()
{
    move_by(-dx_, -dy_);
}

bool MoveItemsCommand::move_record(Record &record, double dx, double dy)
{
    if (auto *group = dynamic_cast<GroupModel *>(&record)) {
        bool moved = true;
        for (const auto &member : group->child_models)
            moved = (member && move_record(*member, dx, dy)) && moved;
        return moved;
    }
    QString kind;
    if (record.has_field("p1"))
        kind = QStringLiteral("p1_p2");
    else if (record.has_field("start_pos"))
        kind = QStringLiteral("start_end");
    else if (record.has_field("position"))
        kind = QStringLiteral("position");
    else if (record.has_field("points"))
        kind = QStringLiteral("points");
    else if (record.has_field("x"))
        kind = QStringLiteral("x_y");
    else
        return false;
    Json moved = TransformLogic::apply_move_to_model(record, QPointF(dx, dy), kind);
    if (moved.empty())
        return false;
    // Only the ZPSO box keeps its position on its start point; other kinds with both keep their own.
    if (kind == QLatin1String("start_end") && !(record.has_field("position") && record.has_field("linked_probe_ids")))
        moved.erase("position");
    for (auto it = moved.begin(); it != moved.end(); ++it)
        record.set_field(it.key(), it.value());
    return true;
}

std::shared_ptr<Record> MoveItemsCommand::project_record(const QString &id) const
{
    if (std::vector<std::shared_ptr<PlanRecord>> *items = owner_->project_items()) {
        if (auto record = move_items_detail::find_by_id(*items, id))
            return record;
    }
    ProjectManager *project = owner_->move_owner_project();
    if (!project)
        return nullptr;
    if (auto record = move_items_detail::find_by_id(project->annotations(), id))
        return record;
    return move_items_detail::find_by_id(project->plan_objects(), id);
}

void MoveItemsCommand::write_back(const QString &id, const std::shared_ptr<Record> &record)
{
    if (std::vector<std::shared_ptr<PlanRecord>> *items = owner_->project_items())
        move_items_detail::replace_by_id(*items, id, record);
    ProjectManager *project = owner_->move_owner_project();
    if (!project)
        return;
    if (!project->annotations().empty())
        move_items_detail::replace_by_id(project->annotations(), id, record);
    if (!project->plan_objects().empty())
        move_items_detail::replace_by_id(project->plan_objects(), id, record);
}

void MoveItemsCommand::move_by(double mx, double my)
{
    if (!owner_)
        return;
    struct Target
    {
        QString id;
        QGraphicsItem *item;
        std::shared_ptr<Record> record;
    };
    std::vector<Target> targets;
    targets.reserve(std::size_t(ids_.size()));
    for (const QString &id : ids_) {
        QGraphicsItem *item = owner_->find_item_for_record(id);
        if (item && !is_qt_object_valid(item))
            item = nullptr;
        // The item's record is the freshest (a drag writes it); without an item the project's
        // record still moves, so an undo after the scene changed restores the coordinates.
        std::shared_ptr<Record> record = item ? owner_->record_of_item_shown(item) : nullptr;
        if (!record)
            record = project_record(id);
        // Moving the others alone would leave the history and the records apart for good.
        if (!record)
            item_commands::refuse_out_of_step(
                QStringLiteral("MoveItemsCommand"), QStringLiteral("l'objet %1 n'est plus dans le projet").arg(id));
        targets.push_back({ id, item, std::move(record) });
    }
    for (const Target &target : targets) {
        if (!move_record(*target.record, mx, my))
            continue;
        if (target.item)
            owner_->show_record_on_item(target.item, target.record);
        write_back(target.id, target.record);
    }
    owner_->mark_as_unsaved();
}

QStringList MoveItemsCommand::touched_record_ids() const
{
    return ids_;
}
