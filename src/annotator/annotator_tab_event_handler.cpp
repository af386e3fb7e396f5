/*
 * Turns what the user does in the annotation tab (panel edits, colour choices, scaling, grouping,
 * deleting, selecting) into commands on the tab's history. An edit reads the selection stored in
 * the tab, drops items that no longer exist, and goes through update_items, which keeps the
 * records that would really change and runs a single command for them. With nothing selected, the
 * same panel edits go to one of four remembered styles held by the tab. The selection is replaced
 * in on_selection_changed, which must first let the panel finish the input it still holds for the
 * old one.
 */
#include "annotator/annotator_tab_event_handler.h"

#include "annotator/annotator_edit_rules.h"
#include "annotator/annotator_styles.h"
#include "annotator/annotator_tab.h"
#include "annotator/commands/delete_items_command.h"
#include "annotator/commands/group_command.h"
#include "annotator/commands/scale_command.h"
#include "annotator/commands/ungroup_command.h"
#include "annotator/commands/update_properties_command.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_group_item.h"
#include "annotator/items/annotator_logo_item.h"
#include "annotator/tools/create_logo_tool.h"
#include "editor/editor_context.h"
#include "editor/editor_window.h"
#include "editor/property_panel.h"
#include "editor/tools/tool_manager.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/message_boxes.h"
#include "foundation/qt_safety.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_service.h"
#include "foundation/user_errors.h"
#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/mark_layout.h"
#include "project/project_manager.h"

#include <QAction>
#include <QColor>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QRectF>
#include <QSet>
#include <QSignalBlocker>

#include <exception>

namespace tab_events_detail {

// Falls back on the shared toast manager, so a tab without a context can still report a problem.
ToastManager &toasts(EditorContext *context)
{
    return context ? context->editor_toasts() : ToastManager::get_instance();
}

// A logo's width, set in its panel or brought by another picture, stays within the photo it
// is on, as a placed logo's does.
PropertyChanges logo_within_photo(const AnnotationRecord &record, PropertyChanges map, const EditorContext *context)
{
    // An edit of another field passes through untouched, so turning or moving a logo that is
    // already too wide does not resize it as a side effect.
    if (!context || record.kind() != AnnotationKind::Logo || !map.is_object()
        || !(map.contains("width") || map.contains("image_b64")))
        return map;
    // The changes are tried on a copy because width and picture must be judged together: a new
    // picture is measured with the width already held, a new width with the picture already held.
    const std::shared_ptr<AnnotationRecord> edited = record.copy_with(map);
    if (!edited)
        return map;
    // The cast relies on the kind check above and on copy_with giving back a record of the same
    // kind.
    const auto &logo = static_cast<const LogoModel &>(*edited);
    const int bounded
        = LogoItem::width_within_photo(logo.width, CreateLogoTool::picture_size(logo.image_b64), context->photo_size());
    // The width joins the map even when the edit brought just a picture, so both land in the same
    // command and are undone together. With a held width of 400 and a bound of 300, a map holding
    // image_b64 gains width 300.
    if (bounded != logo.width)
        map["width"] = bounded;
    return map;
}

// HexRgb leaves out the alpha channel: a colour given as "#80ff0000" is stored as "#ff0000".
QString colour_text(const QColor &colour)
{
    return colour.name(QColor::HexRgb);
}

} // namespace tab_events_detail

namespace tab_events = tab_events_detail;

// The tab is kept as a plain pointer and is not owned. Until a panel source is set, panels()
// answers with null pages.
AnnotatorTabEventHandler::AnnotatorTabEventHandler(AnnotatorTab *tab)
    : tab_(tab)
{ }

AnnotationPanels AnnotatorTabEventHandler::panels() const
{
    return panel_source_ ? panel_source_() : AnnotationPanels {};
}

bool AnnotatorTabEventHandler::shows_shape_panel() const
{
    // The null test comes first because a dock without a shape panel has null on both sides, which
    // would otherwise count as a match.
    const AnnotationPanels shown = panels();
    return shown.shown && shown.shown == shown.shape_panel;
}

// The source is asked at each call, so the cached pointer never decides which page is used. Being
// a QPointer, it turns null by itself if the page is destroyed.
QWidget *AnnotatorTabEventHandler::active_panel()
{
    QWidget *shown = panels().shown;
    if (shown != cached_panel_.data())
        cached_panel_ = shown;
    return cached_panel_.data();
}

// The result points into the tab itself, so writing through it changes the remembered style
// directly. Remember also recognises a style by this address, so a pointer to a copy would not do.
Json *AnnotatorTabEventHandler::style_of_panel(const QWidget *panel) const
{
    // Without this test a null panel would equal the first page the dock lacks and be given that
    // page's style.
    if (!panel)
        return nullptr;
    const AnnotationPanels known = panels();
    if (panel == known.shape_panel)
        return &tab_->last_used_shape_style;
    if (panel == known.probe_panel || panel == known.zpso_panel)
        return &tab_->last_used_probe_style;
    if (panel == known.text_panel) {
        // The text panel serves texts and lead letters, each with a style of its own.
        const std::optional<QString> tool
            = tab_->tool_manager ? tab_->tool_manager->get_active_tool_id() : std::nullopt;
        // Comparing optionals lets a missing tool manager or no active tool simply fail to match,
        // with no separate test.
        if (tool == std::optional<QString>(QStringLiteral("tool_plomb")))
            return &tab_->last_used_plomb_style;
        if (tool == std::optional<QString>(QStringLiteral("tool_text")))
            return &tab_->last_used_text_style;
        // Under another tool the text panel has no style to edit, and callers treat null as
        // nothing to remember.
        return nullptr;
    }
    return nullptr;
}

// Chooses by the record's kind and not by the page shown, so the right style follows even when the
// edit came from a page shared by several kinds. A logo has none and gets null, which remember
// ignores.
Json *AnnotatorTabEventHandler::style_of_record(const AnnotationRecord &record) const
{
    switch (record.kind()) {
    case AnnotationKind::Annotation:
    case AnnotationKind::Zpso:
        return &tab_->last_used_probe_style;
    case AnnotationKind::Shape:
        return &tab_->last_used_shape_style;
    case AnnotationKind::Plomb:
        return &tab_->last_used_plomb_style;
    case AnnotationKind::Text:
        return &tab_->last_used_text_style;
    default:
        return nullptr;
    }
}

void AnnotatorTabEventHandler::remember(Json *style, const Json &changes) const
{
    if (!style || !changes.is_object())
        return;
    // Only the keys a style starts with: a copied `number` would be forced onto the next sample.
    Json initial;
    // The style is identified by address. One that is none of the tab's four leaves the initial
    // style null, so a new remembered style needs its own branch here as well as in the two
    // lookups above.
    if (style == &tab_->last_used_probe_style)
        initial = initial_probe_style();
    else if (style == &tab_->last_used_shape_style)
        initial = initial_shape_style();
    else if (style == &tab_->last_used_plomb_style)
        initial = initial_plomb_style();
    else if (style == &tab_->last_used_text_style)
        initial = initial_text_style();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        annotator_edit_rules::remember_style_value(*style, initial, it.key(), it.value());
}

// The stored selection can still name items that were deleted since, so edits start from this
// filtered list and not from the tab's own.
QList<QGraphicsItem *> AnnotatorTabEventHandler::live_selection() const
{
    QList<QGraphicsItem *> items;
    for (QGraphicsItem *item : tab_->selection) {
        if (is_qt_object_valid(item))
            items << item;
    }
    return items;
}

// The history takes ownership of the command. Without a history the command is destroyed
// unexecuted when this returns.
void AnnotatorTabEventHandler::run(std::unique_ptr<Command> command)
{
    if (tab_->history)
        tab_->history->execute(std::move(command));
}

// Items and maps are parallel lists: map i belongs to item i. With three items of which the second
// already holds the value, the command gets items one and three with their own two maps, and the
// second stays out of the undo step.
bool AnnotatorTabEventHandler::update_items(
    const QList<QGraphicsItem *> &items, const std::vector<PropertyChanges> &maps)
{
    QList<QGraphicsItem *> kept_items;
    std::vector<PropertyChanges> kept_maps;
    // Stops at the end of the shorter list, so an item without a map is left alone.
    for (qsizetype i = 0; i < items.size() && size_t(i) < maps.size(); ++i) {
        const std::shared_ptr<AnnotationRecord> record = record_of_item(items[i]);
        if (!record)
            continue;
        // Colours that are the same are taken out first, then a logo's width is bounded. In this
        // order a map emptied by the first step stays empty and is recognised as no change below.
        PropertyChanges map = tab_events::logo_within_photo(
            *record, annotator_edit_rules::without_same_colours(maps[size_t(i)], *record), tab_->context);
        // Keys the record lacks and values it already holds are no change for it.
        const std::shared_ptr<Record> written = map.empty() ? nullptr : record->copy_with(map);
        // The test compares whole records before and after, so it also catches a width that
        // bounding brought back to the value already held.
        if (!written || written->equals(*record))
            continue;
        kept_items << items[i];
        kept_maps.push_back(std::move(map));
    }
    // Running an empty command would leave an undo step that does nothing. Callers use the false
    // result to skip remembering a value that changed no record.
    if (kept_items.isEmpty())
        return false;
    run(std::make_unique<UpdatePropertiesCommand>(tab_->context, kept_items, std::move(kept_maps)));
    return true;
}

void AnnotatorTabEventHandler::announce() const
{
    emit tab_->selection_or_tool_changed();
}

// Without a window the result is null, and dialogs and toasts open without a parent.
QWidget *AnnotatorTabEventHandler::dialog_parent() const
{
    return tab_->main_window ? tab_->main_window->tool_owner_widget() : nullptr;
}

// The request runs before this returns, which is why callers can let their lambdas capture
// arguments by reference. The operation is a French phrase with its article, fitted into "lors de
// ..." in the log.
void AnnotatorTabEventHandler::guarded(
    const QString &operation, const std::function<void()> &request, const QString &title)
{
    try {
        request();
    } catch (const NumberingLimitError &limit) {
        // Handlers are tried in order, so this one must stay ahead of the general handler for a
        // numbering limit to be told as a warning toast and not as an error.
        logger().warning(QStringLiteral("Limite de numérotation lors de %1 : %2").arg(operation, limit.message()));
        tab_events::toasts(tab_->context).show_warning(limit.message(), dialog_parent());
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Erreur lors de %1 : %2").arg(operation, QString::fromUtf8(error.what())));
        show_user_friendly_error(dialog_parent(), error, operation, title);
    } catch (...) {
        logger().error(QStringLiteral("Erreur inconnue lors de %1").arg(operation));
        // The current exception can be read only while it is being handled, so the conversion has
        // to happen inside this block.
        show_user_friendly_error(dialog_parent(), UserError::from_current_exception(), operation, title);
    }
}

std::optional<QString> AnnotatorTabEventHandler::choose_colour(
    const std::optional<QString> &predefined, const QString &current, const QString &title) const
{
    // An empty text counts as no predefined colour and opens the dialog. An unreadable one is
    // logged and gives nothing, without falling back on the dialog. A name such as "red" comes
    // back as "#ff0000".
    if (predefined && !predefined->isEmpty()) {
        const QColor given(*predefined);
        if (!given.isValid()) {
            logger().warning(QStringLiteral("Couleur prédéfinie invalide ignorée : %1").arg(*predefined));
            return std::nullopt;
        }
        return tab_events::colour_text(given);
    }
    const std::optional<QColor> chosen
        = message_box_provider().run_color_dialog(QColor(current), dialog_parent(), title);
    // A cancelled dialog and an invalid colour give the same answer, so callers have one case to
    // test before they touch a record or style.
    if (!chosen || !chosen->isValid())
        return std::nullopt;
    return tab_events::colour_text(*chosen);
}

void AnnotatorTabEventHandler::finish_panel_input()
{
    const AnnotationPanels dock = panels();
    // There is nothing to finish when the shown page is not a property panel or the dock cannot
    // end its input.
    if (!as_property_panel(dock.shown) || !dock.end_shown_input)
        return;
    const QGraphicsScene *scene = tab_->context ? tab_->context->editor_scene() : nullptr;
    bool still_there = true;
    // Goes through the stored selection and not live_selection, which would hide the very items
    // that are gone. Validity is tested before the scene is read, so a dead item is never
    // dereferenced. One missing item out of three drops the input for the whole selection, while
    // an empty selection counts as present and its input is reported.
    for (QGraphicsItem *item : tab_->selection)
        still_there = still_there && is_qt_object_valid(item) && item->scene() == scene;
    dock.end_shown_input(still_there);
}

void AnnotatorTabEventHandler::on_selection_changed(const QList<QGraphicsItem *> &selected)
{
    // Members of a selected group are edited through their group only.
    const QList<QGraphicsItem *> selection = top_level_items(selected);
    // The comparison follows the reduction to top-level items, so adding a member of an already
    // selected group to the selection need not count as a change.
    if (selection == tab_->selection)
        return;
    // Must come before the new selection is stored: input reported now is applied to whatever the
    // tab holds as selected, and one line later that would be the wrong objects.
    finish_panel_input();
    tab_->selection = selection;
    EditorWindow *window = tab_->main_window;
    if (window) {
        // Grouping needs at least two top-level items. Ungrouping needs exactly one, and it must
        // be a group.
        window->editor_set_group_actions_enabled(
            selection.size() > 1, selection.size() == 1 && dynamic_cast<GroupItem *>(selection.front()) != nullptr);
    }
    // Listeners are told once the tab already holds the new selection, so they can read it from
    // there.
    announce();
    if (window)
        window->update_undo_redo_actions();
    // Forgets the page of the selection just left. The next call to active_panel fills it again
    // from the dock.
    cached_panel_ = nullptr;
}

// Handles a panel that reports "something changed" without saying what, so the panel is asked for
// its changes. There are three cases: nothing selected edits a style, the bulk page edits the
// whole selection, and another panel edits a single object.
void AnnotatorTabEventHandler::on_property_changed()
{
    guarded(QStringLiteral("la modification des propriétés"), [this] {
        QWidget *panel_widget = active_panel();
        PropertyPanel *panel = as_property_panel(panel_widget);
        const QList<QGraphicsItem *> selection = live_selection();
        if (selection.isEmpty()) {
            Json *style = style_of_panel(panel_widget);
            if (!style || !panel || !panel->offers(PropertyPanel::Operation::GetChanges))
                return;
            // With no record to compare against, the panel is asked with null, and remember then
            // keeps the keys that belong to the style.
            const PropertyChanges values = panel->get_changes(nullptr);
            if (!values.is_object() || values.empty())
                return;
            remember(style, values);
            // The panel is given the style back because remember may have kept fewer keys than the
            // panel offered.
            if (panel->offers(PropertyPanel::Operation::UpdateForTool))
                panel->update_for_tool(style);
            return;
        }
        if (!panel)
            return;
        if (panel_widget == panels().bulk_edit_panel) {
            const PropertyChanges changes = panel->get_bulk_changes();
            if (!changes.is_object() || changes.empty())
                return;
            // Each item gets its own copy of the same map, and update_items then decides item by
            // item whether it changes anything. A bulk edit does not touch the remembered styles.
            update_items(selection, std::vector<PropertyChanges>(size_t(selection.size()), changes));
            announce();
            return;
        }
        // A single-object panel shown over several objects edits none of them.
        if (selection.size() != 1 || !panel->offers(PropertyPanel::Operation::GetChanges))
            return;
        const std::shared_ptr<AnnotationRecord> record = record_of_item(selection.front());
        if (!record)
            return;
        const PropertyChanges changes = panel->get_changes(record.get());
        if (!changes.is_object() || changes.empty())
            return;
        // The record was read before the command ran, and the shared pointer keeps it alive. Just
        // its kind is used here, which the edit does not alter. The announcement follows even when
        // nothing changed.
        if (update_items(selection, { changes }))
            remember(style_of_record(*record), changes);
        announce();
    });
}

// Handles a panel that names the one field it changed. That field goes to those selected items
// that have it, each with its own map, in one command.
void AnnotatorTabEventHandler::on_property_value_changed(const QString &key, const QVariant &value)
{
    guarded(QStringLiteral("la modification des propriétés"), [this, &key, &value] {
        QWidget *panel_widget = active_panel();
        if (!panel_widget)
            return;
        const std::string field = key.toStdString();
        const Json json_value = property_value_to_json(value);
        const QList<QGraphicsItem *> selection = live_selection();
        if (selection.isEmpty()) {
            remember(style_of_panel(panel_widget), Json { { field, json_value } });
            return;
        }
        // The arrow count is not written as a plain value: mark_layout works out the changes from
        // each record's present state. So a record need not have the field to be included, and the
        // maps can differ between items.
        const bool arrows = key == QLatin1String("arrow_count");
        QList<QGraphicsItem *> included;
        std::vector<PropertyChanges> maps;
        std::shared_ptr<AnnotationRecord> first;
        for (QGraphicsItem *item : selection) {
            const std::shared_ptr<AnnotationRecord> record = record_of_item(item);
            if (!record || (!arrows && !record->has_field(field)))
                continue;
            included << item;
            maps.push_back(arrows ? mark_layout::arrow_count_changes(*record, value.toInt())
                                  : PropertyChanges { { field, json_value } });
            if (!first)
                first = record;
        }
        if (included.isEmpty())
            return;
        update_items(included, maps);
        // Just the style of the first included item's kind takes the value. With a text and then a
        // shape selected, the text style follows and the shape style stays. An arrow count is not
        // remembered here.
        if (!arrows)
            remember(style_of_record(*first), Json { { field, json_value } });
        const PropertyPanel *panel = as_property_panel(panel_widget);
        // No announcement is made while the panel reports its updates as blocked. Without a
        // property panel the announcement is made.
        if (!panel || !panel->updates_blocked())
            announce();
    });
}

void AnnotatorTabEventHandler::on_scale_slider_released(double factor)
{
    guarded(QStringLiteral("la mise à l'échelle"), [this, factor] {
        const QList<QGraphicsItem *> selection = live_selection();
        if (selection.isEmpty())
            return;
        // About the middle of what is selected, however it was selected: a group keeps its place.
        QRectF bounds;
        // Uniting with the initial null rectangle gives the other one, so the scene's origin is
        // not drawn in. Items spanning 0 to 100 and 300 to 400 across give a centre at 200.
        for (const QGraphicsItem *item : selection)
            bounds = bounds.united(item->sceneBoundingRect());
        run(std::make_unique<ScaleCommand>(tab_->context, selection, factor, bounds.center()));
        announce();
    });
}

void AnnotatorTabEventHandler::change_selected_color(const std::optional<QString> &predefined_color)
{
    guarded(QStringLiteral("le changement de couleur"), [this, &predefined_color] {
        const QString title = QStringLiteral("Choisir une couleur");
        const QList<QGraphicsItem *> selection = live_selection();
        if (selection.isEmpty()) {
            QWidget *panel_widget = active_panel();
            Json *style = style_of_panel(panel_widget);
            // A missing or empty style ends here, before a dialog opens for a choice that could
            // not be kept.
            if (!style || !style->is_object() || style->empty())
                return;
            const std::optional<QString> colour
                = choose_colour(predefined_color, style_text(*style, "color_hex", "#ffffff"), title);
            if (!colour)
                return;
            (*style)["color_hex"] = colour->toStdString();
            // The style was written directly, so the panel has to be told. Each call is made only
            // if the panel offers it.
            if (PropertyPanel *panel = as_property_panel(panel_widget)) {
                if (panel->offers(PropertyPanel::Operation::UpdateForTool))
                    panel->update_for_tool(style);
                if (panel->offers(PropertyPanel::Operation::SetCurrentColor))
                    panel->set_current_color(*colour);
            }
            return;
        }
        std::shared_ptr<AnnotationRecord> first;
        // The first item that has a record supplies the colour the dialog starts from and, later,
        // the style that follows the choice.
        for (QGraphicsItem *item : selection) {
            if ((first = record_of_item(item)))
                break;
        }
        if (!first)
            return;
        const Json held = first->get_field("color_hex");
        const QString current
            = held.is_string() ? QString::fromStdString(held.get<std::string>()) : QStringLiteral("#ffffff");
        const std::optional<QString> colour = choose_colour(predefined_color, current, title);
        if (!colour)
            return;
        const PropertyChanges map { { "color_hex", colour->toStdString() } };
        // When the whole selection already has the colour, nothing is announced and the style
        // stays as it was.
        if (!update_items(selection, std::vector<PropertyChanges>(size_t(selection.size()), map)))
            return;
        announce();
        remember(style_of_record(*first), map);
        QWidget *panel_widget = active_panel();
        // Needed because a null page would equal a probe panel the dock lacks. The page is read
        // again here since the announcement may have switched it.
        if (panel_widget && panel_widget == panels().probe_panel) {
            if (PropertyPanel *panel = as_property_panel(panel_widget))
                panel->set_current_color(*colour);
        }
    });
}

// The field name is built from the base: "background" gives "background_color". A base other than
// "background" gets the border title.
void AnnotatorTabEventHandler::change_text_extra_color(const QString &name_base)
{
    guarded(QStringLiteral("le changement de couleur"), [this, &name_base] {
        const std::string field = (name_base + QStringLiteral("_color")).toStdString();
        const QString title = name_base == QLatin1String("background")
            ? QStringLiteral("Choisir la couleur de fond")
            : QStringLiteral("Choisir la couleur de bordure");
        const auto colour_of = [](const Json &held) {
            return held.is_string() ? QString::fromStdString(held.get<std::string>()) : QStringLiteral("#FFFFFF");
        };
        const QList<QGraphicsItem *> selection = live_selection();
        if (selection.isEmpty()) {
            // Under the text or lead-letter tool the colour goes to the style the next one takes.
            Json *style = style_of_panel(active_panel());
            // The presence test also protects the style: reading a missing key with the brackets
            // below would insert it as null.
            if (!style || !style->is_object() || !style->contains(field))
                return;
            const std::optional<QString> colour = choose_colour(std::nullopt, colour_of((*style)[field]), title);
            if (!colour)
                return;
            remember(style, Json { { field, colour->toStdString() } });
            announce();
            return;
        }
        // Just the first selected object is edited, even when several are selected.
        const std::shared_ptr<AnnotationRecord> record = record_of_item(selection.front());
        // A lead letter carries and draws the same background and border as a text.
        if (!record || (record->kind() != AnnotationKind::Text && record->kind() != AnnotationKind::Plomb))
            return;
        if (!record->has_field(field))
            return;
        const std::optional<QString> colour = choose_colour(std::nullopt, colour_of(record->get_field(field)), title);
        if (!colour)
            return;
        const PropertyChanges map { { field, colour->toStdString() } };
        if (!update_items({ selection.front() }, { map }))
            return;
        announce();
        // The next text or lead letter takes the colour, as it takes the object's other edits.
        remember(style_of_record(*record), map);
    });
}

void AnnotatorTabEventHandler::group_selection()
{
    guarded(QStringLiteral("le regroupement"), [this] {
        QGraphicsScene *scene = tab_->context ? tab_->context->editor_scene() : nullptr;
        if (!scene)
            return;
        // Read from the scene and reduced to top-level items, so a group selected together with
        // its members counts as one and cannot be grouped with its own content.
        const QList<QGraphicsItem *> items = top_level_items(scene->selectedItems());
        if (items.size() > 1)
            run(std::make_unique<GroupCommand>(tab_->context, items));
    });
}

void AnnotatorTabEventHandler::ungroup_selection()
{
    guarded(QStringLiteral("le dégroupement"), [this] {
        QGraphicsScene *scene = tab_->context ? tab_->context->editor_scene() : nullptr;
        if (!scene)
            return;
        const QList<QGraphicsItem *> items = top_level_items(scene->selectedItems());
        // One top-level item is required, so two selected groups are not split in one go.
        if (items.size() == 1 && dynamic_cast<GroupItem *>(items.front()))
            run(std::make_unique<UngroupCommand>(tab_->context, items.front()));
    });
}

void AnnotatorTabEventHandler::delete_selected_items()
{
    guarded(QStringLiteral("la suppression des éléments"), [this] {
        QGraphicsScene *scene = tab_->context ? tab_->context->editor_scene() : nullptr;
        if (!scene)
            return;
        const QList<QGraphicsItem *> items = top_level_items(scene->selectedItems());
        if (items.isEmpty())
            return;
        // One pass over the items: the ids of their records for the command, their kinds for
        // the question.
        QStringList ids;
        std::vector<std::string_view> kinds;
        ids.reserve(items.size());
        kinds.reserve(std::size_t(items.size()));
        for (const QGraphicsItem *item : items) {
            // An item without a record adds no id and no kind, yet it still counts in the number
            // tested and shown below.
            const AnnotationItemInterface *shown = annotation_item_of(item);
            if (shown && shown->model()) {
                ids << shown->model()->record_id();
                kinds.push_back(shown->model()->kind_name());
            }
        }
        // Ten items are deleted without a question, eleven ask first. The kinds are views and not
        // copies, and they are read here, before the command runs.
        if (items.size() > DELETE_CONFIRMATION_ABOVE) {
            const QString text = QStringLiteral("Vous êtes sur le point de supprimer %1 élément(s).\n\n"
                                                "Détails\u00a0: %2\n\n"
                                                "Cette action est annulable (Ctrl+Z). Voulez-vous continuer\u00a0?")
                                     .arg(items.size())
                                     .arg(annotator_edit_rules::deletion_details(kinds));
            if (!ask_yes_no(dialog_parent(), QStringLiteral("Confirmation de suppression"), text, QStringLiteral("no")))
                return;
        }
        // Items whose records are not the project's delete nothing and leave no history entry.
        auto command = std::make_unique<DeleteItemsCommand>(tab_->context, ids);
        if (command->deletion_count() > 0)
            run(std::move(command));
    });
}

void AnnotatorTabEventHandler::select_all_items()
{
    guarded(QStringLiteral("la sélection"), [this] {
        EditorContext *context = tab_->context;
        QGraphicsScene *scene = context ? context->editor_scene() : nullptr;
        if (!scene)
            return;
        // Top-level objects of the project only: a group's members go with their group, so that
        // copy, duplicate and group never handle a member twice. The photo, the plan overlay and
        // the welcome item show no record and stay out.
        QSet<QString> project_ids;
        for (const std::shared_ptr<AnnotationRecord> &record : context->editor_project_manager()->annotations()) {
            if (record)
                project_ids.insert(annotation_record_id(*record));
        }
        int count = 0;
        {
            // One announcement for the whole selection instead of one per item.
            const QSignalBlocker quiet(scene);
            scene->clearSelection();
            for (QGraphicsItem *item : scene->items()) {
                if (item->parentItem() || !item->isVisible() || !project_ids.contains(record_id_of_item(item)))
                    continue;
                item->setSelected(true);
                // Read back because Qt ignores the request for an item that is not selectable, and
                // such an item must not be counted.
                if (item->isSelected())
                    ++count;
            }
        }
        const QList<QGraphicsItem *> selected = scene->selectedItems();
        // Has to be worked out before the next call, which stores the new selection and would make
        // the two equal.
        const bool changed = selected != tab_->selection;
        on_selection_changed(selected);
        // on_selection_changed returns early for an unchanged selection, so the announcement is
        // made here instead. Either way there is exactly one.
        if (!changed)
            announce();
        if (count > SELECT_ALL_TOAST_ABOVE)
            tab_events::toasts(context).show_info(
                QStringLiteral("%1 objets sélectionnés").arg(count), dialog_parent(), SELECT_ALL_TOAST_MS);
    });
}

void AnnotatorTabEventHandler::on_replace_logo_image()
{
    const QString operation = QStringLiteral("le chargement du logo");
    guarded(
        operation,
        [this] {
            const QList<QGraphicsItem *> selection = live_selection();
            // Just the first selected item is looked at, and it has to be a logo.
            if (selection.isEmpty() || !dynamic_cast<LogoItem *>(selection.front()))
                return;
            const QString path = get_open_file_name({ dialog_parent(), QStringLiteral("Choisir un nouveau logo"),
                QString(), QStringLiteral("Images (*.png)") });
            if (path.isEmpty())
                return;
            // A failure thrown while loading reaches guarded, which shows it under the title given
            // below. Nothing has been changed by then.
            const QString image_b64 = CreateLogoTool::load_logo_file(path);
            // Only the picture is sent. If the held width is too large for it on this photo,
            // update_items adds the bounded width to the same command.
            update_items({ selection.front() }, { PropertyChanges { { "image_b64", image_b64.toStdString() } } });
        },
        QStringLiteral("Erreur de chargement de logo"));
}
