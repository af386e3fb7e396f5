#include "annotator/commands/merge_layers_command.h"

#include "annotator/commands/item_command_support.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/view_manager.h"
#include "foundation/history_context.h"
#include "foundation/stale_object_error.h"
#include "project/project_manager.h"
#include "project/record.h"

namespace {

QString layer_of(const AnnotationRecord &record)
{
    const QString id = annotation_record_layer_id(record);
    return id.isEmpty() ? QString::fromLatin1(LayerRecord::DEFAULT_ID) : id;
}

} // namespace

MergeLayersCommand::MergeLayersCommand(
    const ItemCommandTarget &target, QString source_layer_id, QString target_layer_id)
    : target_(target)
    , source_layer_id_(std::move(source_layer_id))
    , target_layer_id_(std::move(target_layer_id))
{
    ProjectManager *project = target_.project;
    if (!project)
        return;
    const LayerList &layers = project->layers();
    for (int i = 0; i < layers.size(); ++i) {
        if (layers[i].id == source_layer_id_) {
            source_layer_ = layers[i];
            source_index_ = i;
            break;
        }
    }
    // Members of a group keep their own layer: only the project's list counts.
    for (const std::shared_ptr<AnnotationRecord> &record : project->annotations()) {
        if (record && layer_of(*record) == source_layer_id_)
            record_ids_ << annotation_record_id(*record);
    }
}

void MergeLayersCommand::set_layer_of_records(const QString &layer_id)
{
    ProjectManager &project = *target_.project;
    for (const QString &id : std::as_const(record_ids_)) {
        if (const auto record = item_commands::find_project_record(project, id))
            record->set_field("layer_id", layer_id.toStdString());
    }
}

void MergeLayersCommand::require_in_step(bool source_expected) const
{
    ProjectManager &project = *target_.project;
    const QString name = QStringLiteral("MergeLayersCommand");
    item_commands::require_project_records(project, record_ids_, name);
    if ((project.find_layer_by_id(source_layer_id_) != nullptr) != source_expected)
        item_commands::refuse_out_of_step(name,
            source_expected ? QStringLiteral("le calque %1 n'existe plus").arg(source_layer_id_)
                            : QStringLiteral("le calque %1 existe déjà").arg(source_layer_id_));
}

void MergeLayersCommand::refresh()
{
    // The layer panel rebuilds its list from this signal.
    emit target_.project->project_signals->layer_manager_needs_populate();
    if (target_.window && target_.view_manager)
        target_.view_manager->update_scene_visibility();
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
    set_layer_of_records(target_layer_id_);
    LayerList kept;
    for (const LayerRecord &layer : project.layers()) {
        if (layer.id != source_layer_id_)
            kept << layer;
    }
    project.set_layers(kept);
    refresh();
}

void MergeLayersCommand::undo()
{
    if (!target_.project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    ProjectManager &project = *target_.project;
    require_in_step(false);
    if (source_index_ != -1) {
        LayerList layers = project.layers();
        layers.insert(std::min<qsizetype>(source_index_, layers.size()), source_layer_);
        project.set_layers(layers);
    }
    set_layer_of_records(source_layer_id_);
    refresh();
}

QStringList MergeLayersCommand::touched_record_ids() const
{
    QStringList ids = record_ids_;
    ids << source_layer_id_ << target_layer_id_;
    return ids;
}
