/*
 * Turns the selection of either tab into JSON text on the clipboard and turns such text back into
 * new records. Copying filters and orders the selected items, then writes the text in one step, so
 * a copy that ends early leaves the clipboard as it was. An annotation paste reads the text,
 * settles the target layer, builds and checks every record, and only then runs a single
 * AddItemsCommand through the history. A plan paste hands its records one by one to the plan tab's
 * target instead, so it can succeed in part. Both directions report success as a bool and announce
 * it with a counted toast.
 */
#include "annotator/clipboard_service.h"

#include "annotator/clipboard_records.h"
#include "annotator/commands/add_items_command.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/paste_flash.h"
#include "annotator/view_manager.h"
#include "editor/editor_context.h"
#include "editor/editor_window.h"
#include "editor/plan_clipboard_target.h"
#include "foundation/count_text.h"
#include "foundation/desktop_services.h"
#include "foundation/logger.h"
#include "foundation/message_boxes.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_service.h"
#include "project/annotation_limits.h"
#include "project/domain_logic.h"
#include "project/layer_service.h"
#include "project/project_manager.h"
#include "project/record.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

#include <algorithm>

namespace {

const QString CLIPBOARD_COPIED = QStringLiteral("{count} élément{s} copié{s}");
const QString CLIPBOARD_PASTED = QStringLiteral("{count} élément{s} collé{s}");

// One item of these kinds in the selection is enough to switch clipboard_records_to_copy from
// copying everything to leaving out nearby texts.
bool clipboard_is_main_kind(const AnnotationRecord &record)
{
    return record.kind() == AnnotationKind::Annotation || record.kind() == AnnotationKind::Zpso;
}

// The records to copy, in order: samples, probes and ZPSO boxes first, then the texts that are
// not their labels, then the rest. Without main items, every selected record in order.
AnnotationList clipboard_records_to_copy(const QList<QGraphicsItem *> &selected)
{
    // Three passes' worth of order is kept here: each list holds its items in selection order, and
    // items without a record are skipped.
    QList<QGraphicsItem *> mains, texts, others;
    for (QGraphicsItem *item : selected) {
        const std::shared_ptr<AnnotationRecord> record = record_of_item(item);
        if (!record)
            continue;
        if (clipboard_is_main_kind(*record))
            mains << item;
        else if (record->kind() == AnnotationKind::Text)
            texts << item;
        else
            others << item;
    }
    QList<QGraphicsItem *> chosen;
    // With no main item there is nothing a text could be a label of, so texts are copied like the
    // rest and the selection order stands.
    if (mains.isEmpty()) {
        for (QGraphicsItem *item : selected) {
            if (record_of_item(item))
                chosen << item;
        }
    } else {
        // The margin widens each box on all four sides. A box spanning x 0 to 100 gives a zone
        // from -10 to 110, so at the same height a text starting at x 105 is left out and one
        // starting at 115 is copied.
        const double m = ClipboardService::NEARBY_TEXT_MARGIN;
        QList<QRectF> zones;
        for (QGraphicsItem *item : std::as_const(mains))
            zones << item->sceneBoundingRect().adjusted(-m, -m, m, m);
        chosen << mains;
        for (QGraphicsItem *text : std::as_const(texts)) {
            const QRectF bounds = text->sceneBoundingRect();
            // Overlap with one zone is enough, even if the text was selected on purpose. The zones
            // are scene rectangles, so both sides of the test must stay in scene coordinates.
            const bool label = std::any_of(
                zones.cbegin(), zones.cend(), [&bounds](const QRectF &zone) { return zone.intersects(bounds); });
            if (!label)
                chosen << text;
        }
        chosen << others;
    }
    AnnotationList records;
    for (QGraphicsItem *item : std::as_const(chosen)) {
        if (std::shared_ptr<AnnotationRecord> record = record_of_item(item))
            records.push_back(std::move(record));
    }
    return records;
}

} // namespace

ClipboardService::ClipboardService(EditorContext *context)
    : context_(context)
{ }

bool ClipboardService::copy_selection()
{
    QGraphicsScene *scene = context_ ? context_->editor_scene() : nullptr;
    if (!scene)
        return false;
    // A group's members travel inside their group, never beside it.
    const QList<QGraphicsItem *> selected = top_level_items(scene->selectedItems());
    if (selected.isEmpty())
        return false;
    const AnnotationList records = clipboard_records_to_copy(selected);
    if (records.empty())
        return false;
    text_clipboard().set_text(clipboard_records::annotation_clipboard_text(records));
    ToastManager::get_instance().show_success(
        counted_text(CLIPBOARD_COPIED, int(records.size())), context_->editor_window_widget());
    return true;
}

bool ClipboardService::ensure_layer_visible(const QString &layer_id)
{
    // An unknown layer id counts as visible: there is nothing to show, and the paste goes on
    // without a question.
    const LayerRecord *layer = context_->editor_layer_service()->find_layer_by_id(layer_id);
    if (!layer || layer->visible)
        return true;
    const QString question
        = QStringLiteral("Le calque actif « %1 » est masqué. Le rendre visible pour y coller les objets\u00a0?")
              .arg(layer->name);
    if (!ask_yes_no(context_->editor_window_widget(), QStringLiteral("Calque masqué"), question, QStringLiteral("yes")))
        return false;
    // Not a command: the layer stays shown after an undo of the paste. The scene shows its items
    // as the document tells it.
    context_->editor_project_manager()->document().set_layer_visible(layer_id, true);
    emit context_->editor_project_manager()->project_signals->layer_manager_needs_populate();
    return true;
}

QString ClipboardService::active_layer_id() const
{
    // The layer panel's current row; a layer gone since then gives the default layer.
    const QString fallback = QString::fromLatin1(LayerRecord::DEFAULT_ID);
    EditorWindow *window = context_->editor_window();
    // Without a window the default layer is used directly. Otherwise the id is looked up again,
    // since a stale one would put the new records on a layer that no longer exists.
    const QString chosen = window ? window->tool_active_layer_id() : fallback;
    return context_->editor_layer_service()->find_layer_by_id(chosen) ? chosen : fallback;
}

bool ClipboardService::paste_selection(bool in_place)
{
    // Checked together up front because active_layer_id and ensure_layer_visible use the context
    // and the layer service without testing them.
    if (!context_ || !context_->editor_scene() || !context_->editor_window() || !context_->editor_layer_service()
        || !context_->editor_annotation_history())
        return false;
    // Read before the layer is looked at, so the user is not asked to show a hidden layer when the
    // clipboard holds nothing to paste.
    const std::optional<Json> array
        = clipboard_records::read_clipboard_array(text_clipboard().text(), clipboard_records::ANNOTATION_KEY);
    if (!array)
        return false;

    const QString layer_id = active_layer_id();
    if (!ensure_layer_visible(layer_id))
        return false;

    // The shift is added to the copied coordinates, not to the last paste: an object copied at
    // (100, 50) lands at (120, 70) on each ordinary paste, and at (100, 50) when pasted in place.
    const double offset = in_place ? 0.0 : clipboard_records::PASTE_OFFSET;
    AnnotationList records;
    // Both errors leave the project without new records, so returning is enough. A layer shown
    // just before stays shown.
    try {
        records = clipboard_records::build_pasted_annotations(
            *array, layer_id, offset, *context_->editor_project_manager());
    } catch (const RecordValidationError &e) {
        logger().error(QStringLiteral("Collage refusé : %1").arg(e.message()));
        ToastManager::get_instance().show_warning(e.message(), context_->editor_window_widget());
        return false;
    } catch (const NumberingLimitError &e) {
        logger().error(QStringLiteral("Collage refusé : %1").arg(e.message()));
        ToastManager::get_instance().show_warning(e.message(), context_->editor_window_widget());
        return false;
    }
    if (records.empty())
        return false;
    // One record over its limits refuses the whole paste. AddItemsCommand makes the same check,
    // but it would then hold no ids and the paste would end below without a message, so the reason
    // is told here.
    for (const auto &record : records) {
        if (const std::optional<QString> why = annotation_limits::limit_violation(*record)) {
            const QString message = QStringLiteral("Collage refusé\u00a0: %1").arg(*why);
            logger().warning(message);
            ToastManager::get_instance().show_warning(message, context_->editor_window_widget());
            return false;
        }
    }

    // Keep leaves the copied probes with their own look; Apply would replace their default-valued
    // fields with the style last used in the tab.
    auto command = std::make_unique<AddItemsCommand>(context_, records, AddItemsCommand::ProbeStyleUse::Keep);
    // Read before the command is moved into the history; the ids are needed afterwards to check
    // the result, count it and flash the items.
    const QStringList ids = command->record_ids();
    if (ids.isEmpty())
        return false;
    context_->editor_annotation_history()->execute(std::move(command));
    // A paste refused at the item limit has told the user already and left nothing behind.
    const AnnotationList &annotations = context_->editor_project_manager()->annotations();
    // Looking for the first id is enough, because the command places its records in order and
    // refuses an oversized batch as a whole.
    const bool added = std::any_of(annotations.cbegin(), annotations.cend(),
        [&ids](const auto &record) { return record && annotation_record_id(*record) == ids.first(); });
    if (!added)
        return false;

    ToastManager::get_instance().show_success(
        counted_text(CLIPBOARD_PASTED, int(ids.size())), context_->editor_window_widget());
    paste_flash::start(context_->editor_scene(), ids);
    return true;
}

bool ClipboardService::copy_plan_selection()
{
    PlanClipboardTarget *plan = context_ ? context_->editor_plan_clipboard() : nullptr;
    if (!plan)
        return false;
    const PlanObjectList records = plan->plan_clipboard_selection();
    if (records.empty())
        return false;
    text_clipboard().set_text(clipboard_records::plan_clipboard_text(records));
    ToastManager::get_instance().show_success(
        counted_text(CLIPBOARD_COPIED, int(records.size())), context_->editor_window_widget());
    return true;
}

bool ClipboardService::paste_plan_selection(bool in_place)
{
    PlanClipboardTarget *plan = context_ ? context_->editor_plan_clipboard() : nullptr;
    if (!plan || !context_->editor_plan_history())
        return false;
    // The plan has its own key, so annotations on the clipboard give no array here and plan
    // objects give none in paste_selection.
    const std::optional<Json> array
        = clipboard_records::read_clipboard_array(text_clipboard().text(), clipboard_records::PLAN_KEY);
    if (!array)
        return false;
    const PlanObjectList records
        = clipboard_records::build_pasted_plan_records(*array, in_place ? 0.0 : clipboard_records::PASTE_OFFSET);
    if (records.empty())
        return false;
    // Each record is accepted or refused on its own: if the target takes 3 of 5, the toast
    // announces 3 and the paste counts as done.
    int added = 0;
    for (const auto &record : records) {
        if (plan->plan_clipboard_add(record))
            ++added;
    }
    // At the item limit the add command has told the user; only what went in is announced.
    if (added == 0)
        return false;
    ToastManager::get_instance().show_success(counted_text(CLIPBOARD_PASTED, added), context_->editor_window_widget());
    return true;
}


