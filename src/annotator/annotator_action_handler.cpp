/*
 * Carries out the canvas's editing actions: copy, paste, rotate, flip, restack, duplicate, rename
 * and deselect. Clipboard, transform and probe result requests are passed to their services and
 * dropped when the service is null. Restacking and duplicating take the top-level selection, hand
 * a command to the history and then tell the user in a toast. Renaming announces the selection
 * first, so that the properties panel shows the right record, and moves the focus into its field
 * after a delay.
 */
#include "annotator/annotator_action_handler.h"

#include "annotator/annotator_tab.h"
#include "annotator/clipboard_records.h"
#include "annotator/clipboard_service.h"
#include "annotator/commands/add_items_command.h"
#include "annotator/commands/change_z_order_command.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/probe_results_service.h"
#include "annotator/transform_service.h"
#include "editor/editor_context.h"
#include "editor/editor_window.h"
#include "foundation/count_text.h"
#include "foundation/logger.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_service.h"
#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/project_manager.h"
#include "project/record.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

// The context may be null, and so may each service taken from it. They are fetched once and kept,
// so every method checks the ones it uses before acting.
AnnotatorActionHandler::AnnotatorActionHandler(EditorContext *context)
    : context_(context)
    , window_(context ? context->editor_window() : nullptr)
    , project_manager_(context ? context->editor_project_manager() : nullptr)
    , layer_service_(context ? context->editor_layer_service() : nullptr)
    , scene_(context ? context->editor_scene() : nullptr)
    , history_(context ? context->editor_annotation_history() : nullptr)
    , clipboard_service_(context ? context->editor_clipboard_service() : nullptr)
    , transform_service_(context ? context->editor_transform_service() : nullptr)
    , probe_results_service_(context ? context->editor_probe_results_service() : nullptr)
{
    // Called by the rename timer through this member, so whatever callable it holds at that moment
    // is the one run.
    focus_panel_field = [this](const QString &field_name) { focus_field_in_properties_dock(field_name); };
}

void AnnotatorActionHandler::copy_selection()
{
    if (clipboard_service_)
        clipboard_service_->copy_selection();
}

void AnnotatorActionHandler::paste_selection(bool in_place)
{
    if (clipboard_service_)
        clipboard_service_->paste_selection(in_place);
}

void AnnotatorActionHandler::rotate_project(double angle)
{
    if (transform_service_)
        transform_service_->rotate(angle);
}

void AnnotatorActionHandler::flip_project(const QString &mode)
{
    if (transform_service_)
        transform_service_->flip(mode);
}

void AnnotatorActionHandler::update_amiante_results()
{
    if (probe_results_service_)
        probe_results_service_->update_amiante_results();
}

QWidget *AnnotatorActionHandler::window_widget() const
{
    return window_ ? window_->tool_owner_widget() : nullptr;
}

// Asked of the context on each call, unlike the services kept by the constructor; callers must
// accept null.
AnnotatorTab *AnnotatorActionHandler::annotator_tab() const
{
    return context_ ? context_->editor_annotator_tab() : nullptr;
}

void AnnotatorActionHandler::emit_selection_changed()
{
    if (AnnotatorTab *tab = annotator_tab())
        emit tab->selection_or_tool_changed();
}

void AnnotatorActionHandler::change_z_order(bool to_front)
{
    if (!scene_ || !history_)
        return;
    // Depth follows the list of top-level records, so a group is restacked as one entry and counts
    // as one in the toast.
    const QList<QGraphicsItem *> items = top_level_items(scene_->selectedItems());
    if (items.isEmpty())
        return;
    history_->execute(std::make_unique<ChangeZOrderCommand>(context_, items, to_front));
    const QString pattern = to_front ? QStringLiteral("{count} objet{s} mis au premier plan")
                                     : QStringLiteral("{count} objet{s} mis en arrière-plan");
    ToastManager::get_instance().show_success(counted_text(pattern, int(items.size())), window_widget());
}

void AnnotatorActionHandler::bring_to_front()
{
    change_z_order(true);
}

void AnnotatorActionHandler::send_to_back()
{
    change_z_order(false);
}

// The signal goes out even when nothing was selected or there is no scene, so its listeners
// refresh in every case.
void AnnotatorActionHandler::deselect_all()
{
    if (scene_)
        scene_->clearSelection();
    emit_selection_changed();
}

// Works on records, not items: the selection gives the originals, copies are built from them, a
// command adds the copies, and the new items are then found by record id to become the selection.
void AnnotatorActionHandler::duplicate_selection(bool with_offset)
{
    if (!scene_ || !history_ || !project_manager_)
        return;
    // A group's members are copied inside their group, never beside it.
    const QList<QGraphicsItem *> selected = top_level_items(scene_->selectedItems());
    if (selected.isEmpty()) {
        ToastManager::get_instance().show_warning(QStringLiteral("Aucun élément sélectionné"), window_widget());
        return;
    }
    AnnotationList originals;
    for (QGraphicsItem *item : selected) {
        // An item without a record is skipped; if none has one, the method ends without a toast,
        // unlike with an empty selection.
        if (std::shared_ptr<AnnotationRecord> record = record_of_item(item))
            originals.push_back(std::move(record));
    }
    if (originals.empty())
        return;

    AnnotationList copies;
    try {
        // Without the offset the shift is 0.0, so the copies lie exactly over their originals.
        copies = clipboard_records::build_duplicated_annotations(
            originals, with_offset ? DUPLICATE_OFFSET : 0.0, *project_manager_);
    } catch (const RecordValidationError &e) {
        // Both refusals are caught before a command exists, so nothing reaches the history.
        logger().error(QStringLiteral("Duplication refusée : %1").arg(e.message()));
        ToastManager::get_instance().show_warning(e.message(), window_widget());
        return;
    } catch (const NumberingLimitError &e) {
        logger().error(QStringLiteral("Duplication refusée : %1").arg(e.message()));
        ToastManager::get_instance().show_warning(e.message(), window_widget());
        return;
    }
    if (copies.empty())
        return;

    auto command = std::make_unique<AddItemsCommand>(context_, copies, AddItemsCommand::ProbeStyleUse::Keep);
    // Read before the command is moved into the history, as the pointer is empty afterwards.
    const QStringList ids = command->record_ids();
    if (ids.isEmpty())
        return;
    history_->execute(std::move(command));
    // Refused at the item limit: the add command told the user and left nothing.
    const AnnotationList &annotations = project_manager_->annotations();
    // The first id speaks for all: a refused add leaves none of the copies.
    const bool added = std::any_of(annotations.cbegin(), annotations.cend(),
        [&ids](const auto &record) { return record && annotation_record_id(*record) == ids.first(); });
    if (!added)
        return;

    scene_->clearSelection();
    AnnotatorTab *tab = annotator_tab();
    for (const QString &id : ids) {
        QGraphicsItem *item = tab ? tab->find_item_by_model_id(id) : find_annotation_item(scene_, id);
        if (item)
            item->setSelected(true);
    }
    ToastManager::get_instance().show_success(
        counted_text(QStringLiteral("{count} élément{s} dupliqué{s}"), int(ids.size())), window_widget());
}

// Gives the object name of the panel widget to focus, or an empty string when the record has no
// field to rename. The order of the tests decides: a record with number, probe_type, text and
// linked_probe_ids gets number_edit.
QString AnnotatorActionHandler::rename_field_for(const QGraphicsItem *item)
{
    const std::shared_ptr<AnnotationRecord> record = record_of_item(item);
    if (!record)
        return {};
    if (record->kind() == AnnotationKind::Text)
        return QStringLiteral("content_edit");
    if (record->has_field("number") && record->has_field("probe_type"))
        return QStringLiteral("number_edit");
    if (record->has_field("text") && record->has_field("linked_probe_ids"))
        return QStringLiteral("text_edit");
    return {};
}

void AnnotatorActionHandler::rename_selected()
{
    if (!scene_)
        return;
    // Taken as selected, without reducing to top-level items: a group selected along with one of
    // its members counts as two and is refused.
    const QList<QGraphicsItem *> selected = scene_->selectedItems();
    if (selected.size() != 1) {
        ToastManager::get_instance().show_warning(
            QStringLiteral("Sélectionnez un seul élément pour le renommer"), window_widget());
        return;
    }
    if (!record_of_item(selected.first()))
        return;
    // Sent before the field is known, so the panel follows the selection even when there is
    // nothing to rename.
    emit_selection_changed();
    const QString field = rename_field_for(selected.first());
    if (field.isEmpty() || !window_)
        return;
    // The panel is rebuilt from the selection signal; its field exists once that has settled.
    QTimer::singleShot(RENAME_FOCUS_DELAY_MS, window_widget(), [this, field] {
        if (focus_panel_field)
            focus_panel_field(field);
    });
}

void AnnotatorActionHandler::focus_field_in_properties_dock(const QString &field_name)
{
    // Only the page shown: another page (the plan text's) may hold a field of the same name.
    AnnotatorTab *tab = annotator_tab();
    QWidget *page = tab && tab->event_handler ? tab->event_handler->panels().shown : nullptr;
    if (!page)
        return;
    QWidget *field = page->findChild<QWidget *>(field_name);
    // A widget is also not visible when one of its parents is hidden, so a field on a collapsed
    // part gets no focus.
    if (!field || !field->isVisible())
        return;
    field->setFocus(Qt::OtherFocusReason);
    // Selecting the whole content lets typing replace the old value. The three editors share no
    // base class offering selectAll, hence the separate casts; any other widget only takes the
    // focus.
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->selectAll();
    else if (auto *text = qobject_cast<QTextEdit *>(field))
        text->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->selectAll();
}
