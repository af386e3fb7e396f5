#include "project/project_layers.h"

#include "foundation/logger.h"
#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/held_records.h"
#include "project/project_manager.h"

#include <algorithm>

namespace project_layers {

QString layer_of(const AnnotationRecord &record)
{
    const Json layer = record.get_field("layer_id");
    if (layer.is_string() && !layer.get_ref<const std::string &>().empty())
        return QString::fromStdString(layer.get<std::string>());
    return QString::fromLatin1(LayerRecord::DEFAULT_ID);
}

void add_annotation(ProjectManager &project_manager, const std::shared_ptr<AnnotationRecord> &record)
{
    if (record)
        project_manager.annotations().push_back(record);
}

void remove_annotation(ProjectManager &project_manager, const std::shared_ptr<AnnotationRecord> &record)
{
    if (!record)
        return;
    AnnotationList &annotations = project_manager.annotations();
    const auto found = std::find_if(
        annotations.begin(), annotations.end(), [&record](const std::shared_ptr<AnnotationRecord> &candidate) {
            return candidate && (candidate == record || candidate->equals(*record));
        });
    if (found != annotations.end())
        annotations.erase(found);
}

LayerRecord *find_layer_by_id(ProjectManager &project_manager, const QString &layer_id)
{
    for (LayerRecord &layer : project_manager.layers()) {
        if (layer.id == layer_id)
            return &layer;
    }
    return nullptr;
}

void remove_layer_and_contents(ProjectManager &project_manager, const QString &layer_id)
{
    LayerList kept_layers;
    for (const LayerRecord &layer : project_manager.layers()) {
        if (layer.id != layer_id)
            kept_layers.append(layer);
    }

    AnnotationList kept;
    QStringList removed_ids;
    for (const std::shared_ptr<AnnotationRecord> &record : project_manager.annotations()) {
        if (record && layer_of(*record) == layer_id)
            removed_ids << record_and_member_ids(*record);
        else
            kept.push_back(record);
    }
    // A ZPSO box on another layer must not keep listing samples that no longer exist.
    for (const QString &id : std::as_const(removed_ids))
        DomainLogic::cleanup_zpso_references(kept, id);

    logger().info(QStringLiteral("Calque %1 supprimé avec %2 annotation(s)")
                      .arg(layer_id)
                      .arg(project_manager.annotations().size() - kept.size()));
    project_manager.set_layers(std::move(kept_layers));
    project_manager.set_annotations(std::move(kept));
}

QStringList record_ids_in_layer(const ProjectManager &project_manager, const QString &layer_id)
{
    QStringList ids;
    for (const std::shared_ptr<AnnotationRecord> &record : project_manager.annotations()) {
        if (record && layer_of(*record) == layer_id)
            ids << record_and_member_ids(*record);
    }
    return ids;
}

ProbeReport get_probes_for_report(const ProjectManager &project_manager)
{
    ProbeReport rows;
    // Grouped samples are analysed like any other: they are listed wherever they sit.
    for (const std::shared_ptr<AnnotationModel> &probe : held_samples_and_probes(project_manager.annotations())) {
        rows.push_back(ProbeReportRow { probe->id, probe->number, probe_type_display_text(probe->probe_type),
            probe->result, probe->number, probe->comment, _find_zone_for_probe(project_manager, *probe) });
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ProbeReportRow &a, const ProbeReportRow &b) {
        const int by_type = QString::compare(a.type_str, b.type_str, Qt::CaseSensitive);
        if (by_type != 0)
            return by_type < 0;
        return natural_sort_key(a.id_text) < natural_sort_key(b.id_text);
    });
    return rows;
}

QString _find_zone_for_probe(const ProjectManager &project_manager, const AnnotationModel &probe)
{
    return DomainLogic::find_zone_for_probe(project_manager.annotations(), probe);
}

} // namespace project_layers
