/*
 * Adds a batch of annotation records to the project as one undoable step. The constructor checks
 * limits, applies the remembered probe style and stores each record with a private copy and its
 * item count. execute() either refuses by throwing or adds the records inside one document batch,
 * then selects and flashes their items. undo() removes exactly the ids that the last execute()
 * placed, and a redo installs new copies under the same ids.
 */
#include "annotator/commands/add_items_command.h"

#include "annotator/annotator_styles.h"
#include "annotator/annotator_tab.h"
#include "annotator/commands/item_command_support.h"
#include "annotator/items/annotation_item_lookup.h"
#include "editor/items/item_highlight_manager.h"
#include "foundation/app_errors.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/stale_object_error.h"
#include "foundation/toast_notification.h"
#include "foundation/user_errors.h"
#include "project/annotation_limits.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

#include <exception>

namespace {

// ZPSO records qualify whatever they hold; other annotations only with one of the three probe
// types below. The kind test has to come before the static cast to AnnotationModel.
bool takes_probe_style(const AnnotationRecord &record)
{
    if (record.kind() == AnnotationKind::Zpso)
        return true;
    if (record.kind() != AnnotationKind::Annotation)
        return false;
    const QString type = static_cast<const AnnotationModel &>(record).probe_type;
    return type == QLatin1String("prelevement") || type == QLatin1String("sv") || type == QLatin1String("sd");
}

} // namespace

AddItemsCommand::AddItemsCommand(const ItemCommandTarget &target,
    std::vector<std::shared_ptr<AnnotationRecord>> models_to_add, ProbeStyleUse style_use)
    : target_(target)
{
    // Checked before the scene builds any item: laying out an oversized text alone takes long.
    for (const std::shared_ptr<AnnotationRecord> &record : models_to_add) {
        // Keeps the first violation found and leaves the constructor with no placements, so
        // record_ids() is empty and execute() refuses with this reason.
        if (record && (refusal_ = annotation_limits::limit_violation(*record)))
            return;
    }
    for (std::shared_ptr<AnnotationRecord> &record : models_to_add) {
        if (!record)
            continue;
        // Applied before the deep copy below, so that a redo brings the record back with the same
        // style.
        if (style_use == ProbeStyleUse::Apply && takes_probe_style(*record))
            apply_probe_style(*record);
        Placement placement;
        // The id, the copy and the count are all taken before the record is moved into the
        // placement, after which the pointer is null.
        placement.id = annotation_record_id(*record);
        placement.saved = record->deep_copy();
        placement.item_count = item_commands::item_count_of(*record);
        placement.record = std::move(record);
        placements_.push_back(std::move(placement));
    }
}

QStringList AddItemsCommand::record_ids() const
{
    QStringList ids;
    for (const Placement &placement : placements_)
        ids << placement.id;
    return ids;
}

void AddItemsCommand::apply_probe_style(AnnotationRecord &record) const
{
    const ProbeStyle style = target_.tab ? target_.tab->last_used_probe_style : initial_probe_style();
    if (!style.is_object())
        return;
    for (auto it = style.begin(); it != style.end(); ++it) {
        // Style entries that the record's kind does not know, or whose field is not of the
        // defaulted sort, are passed over.
        const FieldSpec *spec = record.field_spec(it.key());
        if (!spec || spec->presence != FieldPresence::Defaulted)
            continue;
        // Only what the caller left at the kind's default takes the remembered value.
        if (record.get_field(it.key()) == spec->default_value)
            record.set_field(it.key(), it.value());
    }
}

// Never returns normally: the throw is what stops execute() before it adds a record.
void AddItemsCommand::refuse_at_limit()
{
    logger().warning(
        QStringLiteral("Limite d'items atteinte. Impossible d'ajouter %1 item(s).").arg(placements_.size()));
    show_user_friendly_error(nullptr,
        UserError::from_exception(LimitError(QStringLiteral("Limite d'items atteinte (%1). Veuillez supprimer des "
                                                            "items avant d'en ajouter de nouveaux.")
                                                 .arg(MAX_SCENE_ITEMS))),
        QStringLiteral("l'ajout d'items"), QStringLiteral("Limite d'items atteinte"));
    throw CommandRefused(QStringLiteral("Limite d'items atteinte"));
}

void AddItemsCommand::execute()
{
    QGraphicsScene *scene = target_.scene;
    ProjectManager *project = target_.project;
    if (!scene || !project)
        throw StaleObjectError(QStringLiteral("Scène d'annotation absente"));
    if (refusal_) {
        const QString message = QStringLiteral("Ajout refusé\u00a0: %1").arg(*refusal_);
        logger().warning(message);
        if (target_.toasts)
            target_.toasts->show_warning(message, target_.window);
        throw CommandRefused(message);
    }

    // A record of the batch already held (a redo out of step) would be held twice.
    item_commands::require_absent_records(*project, record_ids(), QStringLiteral("AddItemsCommand"));

    int count = item_commands::count_annotation_items(scene);
    // The whole batch is counted, group children included, so that it is placed whole or not at all.
    int incoming = 0;
    for (const Placement &placement : placements_)
        incoming += placement.item_count;
    // Filling the scene exactly to the maximum is allowed. With 3 places left, a batch counting 3
    // goes in and one counting 4 is refused whole.
    if (count + incoming > MAX_SCENE_ITEMS)
        refuse_at_limit();
    if (count >= MAX_SCENE_ITEMS_WARNING_THRESHOLD)
        logger().warning(QStringLiteral("Seuil d'avertissement atteint : %1/%2 items dans la scène")
                             .arg(count)
                             .arg(MAX_SCENE_ITEMS));

    // Starts empty on every run, since undo() removes what this list names and nothing else.
    placed_ids_.clear();
    {
        // The inner scope ends the batch before the selection below, which needs the scene to show
        // the new items.
        RecordDocument::Batch batch(project->document());
        for (Placement &placement : placements_) {
            // Checked before the record goes in, so no record is ever left without its item.
            if (count >= MAX_SCENE_ITEMS) {
                logger().warning(QStringLiteral("Limite d'items atteinte pendant l'ajout. Item non ajouté."));
                break;
            }
            // Redo installs a fresh copy, so later edits of the live record never reach the one kept.
            std::shared_ptr<AnnotationRecord> record
                = placement.added_once ? placement.saved->deep_copy() : placement.record;
            // The first run hands over the caller's own record, so pointers to it refer to the one
            // in the project; from the second run on, a copy of the saved state goes in.
            placement.added_once = true;
            project->add_annotation(record);
            count += placement.item_count;
            placed_ids_ << placement.id;
        }
    }

    // The scene shows the records now; their items are selected and flashed.
    item_commands::select_records(scene, placed_ids_);
    for (const QString &id : std::as_const(placed_ids_)) {
        QGraphicsItem *item = find_annotation_item(scene, id);
        if (!item)
            continue;
        // The flash is only decoration: the records are in the project by now, so a failure is
        // logged and the add stands.
        try {
            get_highlight_manager().highlight_item(item, FLASH_MS);
        } catch (const std::exception &e) {
            logger().debug(QStringLiteral("Impossible d'appliquer le highlight: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

void AddItemsCommand::undo()
{
    QGraphicsScene *scene = target_.scene;
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    // Checked for the whole list before anything is removed, so a missing record stops the undo
    // with the project and placed_ids_ unchanged.
    item_commands::require_project_records(*project, placed_ids_, QStringLiteral("AddItemsCommand"));
    project->remove_annotations(placed_ids_);
    placed_ids_.clear();
    item_commands::select_only(scene, {});
}

QStringList AddItemsCommand::touched_record_ids() const
{
    QStringList ids = placed_ids_;
    for (const Placement &placement : placements_) {
        ids << placement.id;
        // Both versions are searched because the live record may have been edited since the copy
        // was saved, and the two can then refer to different records. The list may hold an id more
        // than once.
        for (const auto &record : { placement.record, placement.saved }) {
            if (record)
                item_commands::append_referenced_ids(*record, ids);
        }
    }
    return ids;
}
