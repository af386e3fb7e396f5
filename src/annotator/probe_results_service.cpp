/*
 * Compares the results accepted in the dialog with the project's records and sends the differences
 * to the annotation history as one command. Records are gathered by id first, then linked probes
 * are noted so that the dialog can show them following their samples and the comparison can leave
 * them out. Nothing is changed before the command runs.
 */
#include "annotator/probe_results_service.h"

#include "annotator/amiante_results_dialog.h"
#include "annotator/annotator_tab.h"
#include "annotator/commands/amiante_results_command.h"
#include "editor/editor_context.h"
#include "foundation/command.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/message_boxes.h"
#include "foundation/unified_history_service.h"
#include "project/annotation_models.h"
#include "project/held_records.h"
#include "project/layer_service.h"
#include "project/project_manager.h"
#include "project/record_links.h"

#include <QGraphicsItem>
#include <QHash>

ProbeResultsService::ProbeResultsService(EditorContext *context)
    : context_(context)
{ }

bool ProbeResultsService::update_amiante_results()
{
    // The tab is not required here: without it no item is found below, and the method ends with
    // false after the dialog.
    if (!context_ || !context_->editor_window() || !context_->editor_layer_service()
        || !context_->editor_annotation_history() || !context_->editor_scene())
        return false;
    QWidget *window = context_->editor_window_widget();
    AnnotatorTab *tab = context_->editor_annotator_tab();

    // Every sample and probe, grouped ones included, as the report lists them; keyed by id, so
    // records sharing a number stay apart.
    QHash<QString, std::shared_ptr<AnnotationModel>> records;
    for (const auto &mark : held_samples_and_probes(context_->editor_project_manager()->annotations()))
        records.insert(mark->id, mark);
    if (records.isEmpty()) {
        show_information(
            window, QStringLiteral("Action impossible"), QStringLiteral("Aucun prélèvement à mettre à jour."));
        return false;
    }

    // A linked probe takes its result from its samples: the dialog shows it following them.
    QHash<QString, QStringList> followed;
    for (const auto &mark : std::as_const(records)) {
        if (record_links::derives_look(*mark))
            followed.insert(mark->id, mark->linked_probe_ids);
    }
    // Keyed by the linked probe's id, with the ids it follows as the value.
    AmianteResultsDialog dialog(context_->editor_layer_service()->get_probes_for_report(), window, followed);
    if (message_box_provider().run_dialog(dialog) != QDialog::Accepted)
        return false;

    QList<QGraphicsItem *> items;
    std::vector<PropertyChanges> changes;
    for (const AmianteResultsDialog::Entry &entry : dialog.get_results()) {
        // Skips an entry whose record is not among those gathered, one whose result is unchanged
        // and one that follows others.
        const auto found = records.constFind(entry.record_id);
        // The document gives a linked probe its result with the change of its samples'.
        if (found == records.constEnd() || found.value()->result == entry.result || followed.contains(entry.record_id))
            continue;
        QGraphicsItem *item = tab ? tab->find_item_by_model_id(entry.record_id) : nullptr;
        // The command works on scene items, so a record that has none is left out of the step.
        if (!item)
            continue;
        // Only this exact text gives the positive colour; any other result takes the negative one.
        const bool positive = entry.result == QLatin1String("Positif");
        // items and changes run in parallel, the nth change belonging to the nth item, so every
        // skip must come before both additions.
        items << item;
        changes.push_back(PropertyChanges {
            { "result", entry.result.toStdString() },
            { "color_hex", positive ? record_links::POSITIVE_COLOR : record_links::NEGATIVE_COLOR },
        });
    }
    // An empty step would leave a history entry that undoes nothing.
    if (items.isEmpty())
        return false;

    try {
        context_->editor_annotation_history()->execute(
            std::make_unique<AmianteResultsCommand>(context_, items, std::move(changes)));
    } catch (const CommandRefused &) {
        // A refused command ends quietly with false, while other failures below are logged and
        // shown to the user.
        return false;
    } catch (const std::exception &error) {
        logger().error(
            QStringLiteral("Saisie des résultats amiante impossible : %1").arg(QString::fromUtf8(error.what())));
        show_error(window, QStringLiteral("Erreur"), QStringLiteral("Impossible d'enregistrer les résultats amiante."));
        return false;
    }
    // The command announced the change through the tab, whose selection_or_tool_changed
    // refreshes the properties dock.
    return true;
}
