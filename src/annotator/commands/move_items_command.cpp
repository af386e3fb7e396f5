#include "annotator/commands/move_items_command.h"

#include "annotator/commands/item_command_support.h"
#include "annotator/commands/move_items_owner.h"
#include "annotator/tools/transform_logic.h"
#include "foundation/qt_safety.h"
#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "project/project_manager.h"

#include <QHash>
#include <QSet>

namespace move_items_detail {

// A list of records with where each id stands in it, hashed at its first use in a step: a step
// looks up every moved record, thousands for a large selection.
template <class Entry> class PlacedList
{
public:
    explicit PlacedList(std::vector<std::shared_ptr<Entry>> *list)
        : list_(list)
    { }

    // The list's entry holding the record with this id, or null.
    std::shared_ptr<Entry> *entry_for(const QString &id)
    {
        if (!list_ || list_->empty())
            return nullptr;
        if (!hashed_) {
            places_.reserve(qsizetype(list_->size()));
            for (std::size_t i = 0; i < list_->size(); ++i) {
                if (!(*list_)[i])
                    continue;
                const QString id = (*list_)[i]->record_id();
                if (!places_.contains(id))
                    places_.insert(id, i);
            }
            hashed_ = true;
        }
        const auto place = places_.constFind(id);
        if (place == places_.cend())
            return nullptr;
        std::shared_ptr<Entry> &entry = (*list_)[*place];
        return entry && entry->record_id() == id ? &entry : nullptr;
    }

private:
    std::vector<std::shared_ptr<Entry>> *list_;
    QHash<QString, std::size_t> places_;
    bool hashed_ = false;
};

// Replaces the entry by the record when the record is of the list's kind.
template <class Entry> void replace_entry(std::shared_ptr<Entry> *entry, const std::shared_ptr<Record> &record)
{
    if (!entry)
        return;
    if (auto typed = std::dynamic_pointer_cast<Entry>(record); typed && *entry != typed)
        *entry = std::move(typed);
}

} // namespace move_items_detail

// The lists one step reads and writes: the owner's own plan list, the project's annotations
// (through the project's id index) and the project's plan.
struct MoveItemsCommand::StepLists
{
    move_items_detail::PlacedList<PlanRecord> owner_items;
    ProjectManager *project;
    move_items_detail::PlacedList<PlanRecord> plan_objects;

    std::shared_ptr<AnnotationRecord> *annotation_entry(const QString &id)
    {
        if (!project)
            return nullptr;
        const int place = project->annotation_index().place_of(id);
        return place < 0 ? nullptr : &project->annotations()[std::size_t(place)];
    }

    std::shared_ptr<Record> find(const QString &id)
    {
        if (auto *entry = owner_items.entry_for(id))
            return *entry;
        if (auto *entry = annotation_entry(id))
            return *entry;
        if (auto *entry = plan_objects.entry_for(id))
            return *entry;
        return nullptr;
    }

    void write_back(const QString &id, const std::shared_ptr<Record> &record)
    {
        move_items_detail::replace_entry(owner_items.entry_for(id), record);
        if (std::dynamic_pointer_cast<AnnotationRecord>(record))
            move_items_detail::replace_entry(annotation_entry(id), record);
        else
            move_items_detail::replace_entry(plan_objects.entry_for(id), record);
    }
};

MoveItemsCommand::MoveItemsCommand(
    const QList<QGraphicsItem *> &items_to_move, double dx, double dy, MoveItemsOwner *owner_tab)
    : dx_(dx)
    , dy_(dy)
    , owner_(owner_tab)
{
    if (!owner_)
        return;
    QSet<QString> seen;
    for (QGraphicsItem *item : items_to_move) {
        if (!is_qt_object_valid(item))
            continue;
        if (const std::shared_ptr<Record> record = owner_->record_of_item_shown(item)) {
            const QString id = record->record_id();
            if (!id.isEmpty() && !seen.contains(id)) {
                seen.insert(id);
                ids_ << id;
            }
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

void MoveItemsCommand::move_by(double mx, double my)
{
    if (!owner_)
        return;
    ProjectManager *project = owner_->move_owner_project();
    StepLists lists { move_items_detail::PlacedList<PlanRecord>(owner_->project_items()), project,
        move_items_detail::PlacedList<PlanRecord>(project ? &project->plan_objects() : nullptr) };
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
            record = lists.find(id);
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
        lists.write_back(target.id, target.record);
    }
    owner_->mark_as_unsaved();
}

QStringList MoveItemsCommand::touched_record_ids() const
{
    return ids_;
}
