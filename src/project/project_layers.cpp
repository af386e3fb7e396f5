#include "project/project_layers.h"

#include "foundation/logger.h"
#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/held_records.h"
#include "project/project_manager.h"
#include "project/record_links.h"

#include <functional>

#include <algorithm>

namespace project_layers {

QString layer_of(const AnnotationRecord &record)
{
    const QString layer = record.text_field("layer_id");
    return layer.isEmpty() ? QString::fromLatin1(LayerRecord::DEFAULT_ID) : layer;
}

void add_annotation(ProjectManager &project_manager, const std::shared_ptr<AnnotationRecord> &record)
{
    if (record)
        project_manager.document().insert_annotation(record);
}

void remove_annotation(ProjectManager &project_manager, const std::shared_ptr<AnnotationRecord> &record)
{
    if (!record)
        return;
    RecordDocument &document = project_manager.document();
    // The record itself, or one equal to it, found through the document's index at any depth.
    const QString id = record->record_id();
    if (const auto held = document.find(id); held && (held == record || held->equals(*record))) {
        document.take_annotation(id);
        return;
    }
    // Otherwise the first equal top-level record goes, as the list's equality finds it.
    for (const std::shared_ptr<AnnotationRecord> &candidate : document.annotations()) {
        if (candidate->equals(*record)) {
            document.take_annotation(candidate->record_id());
            return;
        }
    }
}

const LayerRecord *find_layer_by_id(const ProjectManager &project_manager, const QString &layer_id)
{
    return project_manager.document().find_layer(layer_id);
}

namespace {

// What a removal of the layer takes: the top-level records and members of that layer (a
// member's own members with it) and the groups left without members, innermost first.
struct LayerContents
{
    QStringList taken; // ids taken out of the document, outermost first
    QStringList gone; // every id that leaves the project, members included
};

LayerContents contents_of_layer(const RecordDocument &document, const QString &layer_id)
{
    LayerContents contents;
    // Returns whether the record goes (itself of the layer, or a group emptied by the removal).
    std::function<bool(const AnnotationRecord &)> visit = [&](const AnnotationRecord &record) {
        if (layer_of(record) == layer_id) {
            contents.taken << record.record_id();
            contents.gone << record_and_member_ids(record);
            return true;
        }
        if (record.kind() != AnnotationKind::Group)
            return false;
        const MemberList &members = static_cast<const GroupModel &>(record).child_models;
        const qsizetype taken_before = contents.taken.size();
        const qsizetype gone_before = contents.gone.size();
        bool all_go = !members.empty();
        for (const auto &member : members)
            all_go = (member && visit(*member)) && all_go;
        if (!all_go || members.empty())
            return false;
        // Emptied: the group goes whole in place of its members.
        contents.taken.resize(taken_before);
        contents.gone.resize(gone_before);
        contents.taken << record.record_id();
        contents.gone << record_and_member_ids(record);
        return true;
    };
    for (const auto &record : document.annotations())
        visit(*record);
    return contents;
}

} // namespace

void remove_layer_and_contents(ProjectManager &project_manager, const QString &layer_id)
{
    remove_layer_and_contents(project_manager.document(), layer_id);
}

void remove_layer_and_contents(RecordDocument &document, const QString &layer_id)
{
    const LayerContents contents = contents_of_layer(document, layer_id);
    RecordDocument::Batch batch(document);
    // A ZPSO box or a probe on another layer must not keep listing records that no longer exist.
    record_links::cut_links(document, QSet<QString>(contents.gone.cbegin(), contents.gone.cend()));
    for (const QString &id : contents.taken)
        document.take_annotation(id);
    document.remove_layer(layer_id);
    logger().info(QStringLiteral("Calque %1 supprimé avec %2 annotation(s)").arg(layer_id).arg(contents.gone.size()));
}

QStringList record_ids_in_layer(const ProjectManager &project_manager, const QString &layer_id)
{
    return contents_of_layer(project_manager.document(), layer_id).gone;
}

QStringList records_naming_layer(const ProjectManager &project_manager, const QString &layer_id)
{
    QStringList ids;
    for_each_held_record(project_manager.annotations(), [&](const std::shared_ptr<AnnotationRecord> &record) {
        if (layer_of(*record) == layer_id)
            ids << record->record_id();
    });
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
