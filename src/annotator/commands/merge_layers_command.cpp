#include "annotator/commands/merge_layers_command.h"

#include "annotator/commands/item_command_support.h"
#include "foundation/history_context.h"
#include "foundation/stale_object_error.h"
#include "project/project_layers.h"
#include "project/project_manager.h"
#include "project/record.h"

MergeLayersCommand::MergeLayersCommand(
    const ItemCommandTarget &target, QString source_layer_id, QString target_layer_id)
    : target_(target)
    , source_layer_id_(std::move(source_layer_id))
    , target_layer_id_(std::move(target_layer_id))
{
    ProjectManager *project = target_.project;
    if (!project)
        return;
    keep_source_layer();
    // Group members too: no record may be left naming the layer that goes.
    record_ids_ = project_layers::records_naming_layer(*project, source_layer_id_);
}

void MergeLayersCommand::keep_source_layer()
{
    const LayerList &layers = target_.project->layers();
    QStringList below;
    for (int i = 0; i < layers.size(); ++i) {
        if (layers[i].id == source_layer_id_) {
            source_layer_ = layers[i];
            source_index_ = i;
            layer_ids_below_ = below;
            return;
        }
        below << layers[i].id;
    }
}

void MergeLayersCommand::set_layer_of_records(const QString &layer_id)
{
    RecordDocument &document = target_.project->document();
    const Json change { { "layer_id", layer_id.toStdString() } };
    for (const QString &id : std::as_const(record_ids_))
        document.update_fields(id, change);
}

void MergeLayersCommand::require_in_step(bool source_expected) const
{
    ProjectManager &project = *target_.project;
    const QString name = QStringLiteral("MergeLayersCommand");
    item_commands::require_held_records(project, record_ids_, name);
    if ((project.find_layer_by_id(source_layer_id_) != nullptr) != source_expected)
        item_commands::refuse_out_of_step(name,
            source_expected ? QStringLiteral("le calque %1 n'existe plus").arg(source_layer_id_)
                            : QStringLiteral("le calque %1 existe déjà").arg(source_layer_id_));
}

void MergeLayersCommand::refresh()
{
    // The layer panel rebuilds its list from this signal.
    emit target_.project->project_signals->layer_manager_needs_populate();
    if (target_.history_context)
        target_.history_context->mark_as_unsaved();
}

void MergeLayersCommand::execute()
{
    if (source_layer_id_ == QLatin1String(LayerRecord::DEFAULT_ID) || source_layer_id_ == target_layer_id_)
        throw CommandRefused(QStringLiteral("Fusion de calques impossible"));
    if (!target_.project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    ProjectManager &project = *target_.project;
    require_in_step(true);
    // The layer as it stands now: hidden, shown or renamed while the merge was undone, it comes
    // back so at the next undo.
    keep_source_layer();
    {
        RecordDocument::Batch batch(project.document());
        set_layer_of_records(target_layer_id_);
        project.document().remove_layer(source_layer_id_);
    }
    refresh();
}

void MergeLayersCommand::undo()
{
    if (!target_.project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    ProjectManager &project = *target_.project;
    require_in_step(false);
    {
        RecordDocument::Batch batch(project.document());
        // A layer that was not listed when the merge was made stays unlisted; its records
        // then join the default layer, as a record never names a layer that does not exist.
        if (source_index_ != -1)
            project.document().insert_layer(source_layer_, restored_place());
        set_layer_of_records(source_index_ != -1 ? source_layer_id_ : QString::fromLatin1(LayerRecord::DEFAULT_ID));
    }
    refresh();
}

int MergeLayersCommand::restored_place() const
{
    // Right above the nearest layer that was below it and is still listed: a layer removed
    // meanwhile moved the former place up.
    const RecordDocument &document = target_.project->document();
    for (auto below = layer_ids_below_.crbegin(); below != layer_ids_below_.crend(); ++below) {
        if (const int place = document.layer_place_of(*below); place != -1)
            return place + 1;
    }
    return 0;
}

QStringList MergeLayersCommand::touched_record_ids() const
{
    QStringList ids = record_ids_;
    ids << source_layer_id_ << target_layer_id_;
    return ids;
}
