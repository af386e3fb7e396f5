/*
 * Shifts a set of records by a fixed offset and takes the shift back by applying its opposite. The
 * command keeps record ids, not graphics items, so it can run again after the items have been
 * rebuilt. Each run finds the records anew in the project document, edits them in one batch and
 * then marks the owner unsaved.
 */
#include "editor/commands/move_items_command.h"

#include "editor/commands/move_items_owner.h"
#include "editor/commands/step_refusal.h"
#include "editor/tools/transform_logic.h"
#include "foundation/qt_safety.h"
#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "project/project_manager.h"

#include <QSet>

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
            // Several items may show the same record; without this check an offset of 10 would
            // move it by 20. Records without an id are left out, since move_by finds them by id.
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

// Moves a group through its members, at any depth, and any other record through its position
// fields. False means that something could not be moved.
bool MoveItemsCommand::move_record(Record &record, double dx, double dy)
{
    if (auto *group = dynamic_cast<GroupModel *>(&record)) {
        bool moved = true;
        // The member is moved before the earlier result is tested, so one failure does not keep
        // later members from moving.
        for (const auto &member : group->child_models)
            moved = (member && move_record(*member, dx, dy)) && moved;
        return moved;
    }
    QString kind;
    // The first field found decides, so the order matters: a record with both start_pos and
    // position is moved as start_end.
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
    // The new values are worked out apart from the record and written only here, so an empty
    // result leaves it untouched.
    for (auto it = moved.begin(); it != moved.end(); ++it)
        record.set_field(it.key(), it.value());
    return true;
}

void MoveItemsCommand::move_by(double mx, double my)
{
    if (!owner_)
        return;
    ProjectManager *project = owner_->move_owner_project();
    if (!project) {
        owner_->mark_as_unsaved();
        return;
    }
    RecordDocument &document = project->document();
    struct Target
    {
        QString id;
        std::shared_ptr<Record> record;
        bool plan;
    };
    // All ids are looked up before the first edit, so a missing object is noticed while no record
    // has moved yet.
    std::vector<Target> targets;
    targets.reserve(std::size_t(ids_.size()));
    for (const QString &id : ids_) {
        std::shared_ptr<Record> record = document.find_top_level(id);
        // Annotations are searched first; the flag remembers which of the two edit calls the
        // record needs.
        const bool plan = !record;
        if (plan)
            record = document.find_plan_object(id);
        // Moving the others alone would leave the history and the records apart for good.
        if (!record)
            item_commands::refuse_out_of_step(
                QStringLiteral("MoveItemsCommand"), QStringLiteral("l'objet %1 n'est plus dans le projet").arg(id));
        targets.push_back({ id, std::move(record), plan });
    }
    {
        // One batch: the scenes show the moved records once.
        RecordDocument::Batch batch(document);
        for (const Target &target : targets) {
            if (target.plan) {
                document.edit_plan_object(
                    target.id, [&](const std::shared_ptr<PlanRecord> &record) { move_record(*record, mx, my); });
            } else {
                document.edit_annotation(
                    target.id, [&](const std::shared_ptr<AnnotationRecord> &record) { move_record(*record, mx, my); });
            }
        }
    }
    // The batch closed with its block, so the records have all been edited by now.
    owner_->mark_as_unsaved();
}

// Fixed at construction, so execute and undo touch the same records; empty when there was no
// owner.
QStringList MoveItemsCommand::touched_record_ids() const
{
    return ids_;
}
