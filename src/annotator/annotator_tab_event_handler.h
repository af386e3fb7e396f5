#pragma once

#include "foundation/json.h"
#include "project/property_changes.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class AnnotationRecord;
class AnnotatorTab;
class Command;
class QGraphicsItem;

// The pages of the properties dock that the annotation edits tell apart: the page shown and the
// annotation panels by name. A page the dock lacks (a test's bare window) is null.
struct AnnotationPanels
{
    QWidget *shown = nullptr;
    QWidget *probe_panel = nullptr;
    QWidget *zpso_panel = nullptr;
    QWidget *text_panel = nullptr;
    QWidget *shape_panel = nullptr;
    QWidget *bulk_edit_panel = nullptr;
    // Ends the input the shown page still holds (a step-button press or hold, the typed text of
    // its focused field): reported now to the objects it was made for when `report`, dropped
    // when they are gone. Unset where the dock cannot tell its pages' input.
    std::function<void(bool report)> end_shown_input = nullptr;
};
// Asked at every edit, so the handler always works on the page shown.
using AnnotationPanelSource = std::function<AnnotationPanels()>;

// The event logic of the annotation tab: turns the panels' edits, the colour choices, delete,
// select all, group, ungroup, the scale slider and the logo replacement into commands on the
// annotation history, and keeps the remembered styles in step with the user's last choices
// (with nothing selected, a panel edit changes only the active tool's style). Every request
// catches its own failures and reports them; nothing escapes into the event loop. Owned by the
// tab, which must outlive it. Interface thread only.
class AnnotatorTabEventHandler
{
public:
    // More selected items than this ask before they are deleted.
    static constexpr int DELETE_CONFIRMATION_ABOVE = 10;
    // Selecting all of more items than this says how many with a toast.
    static constexpr int SELECT_ALL_TOAST_ABOVE = 10;
    static constexpr int SELECT_ALL_TOAST_MS = 1500;

    explicit AnnotatorTabEventHandler(AnnotatorTab *tab);

    // Where the properties dock is read; without a source there is no active panel and the
    // panel edits do nothing.
    void set_panel_source(AnnotationPanelSource source) { panel_source_ = std::move(source); }
    AnnotationPanels panels() const;
    // Whether the dock shows its shape panel (the shape tool then reads it before placing).
    bool shows_shape_panel() const;

    // Stores a changed selection in the tab, enables group and ungroup, announces it and
    // refreshes the undo, redo and delete actions; the same items in the same order do nothing.
    void on_selection_changed(const QList<QGraphicsItem *> &selection);
    void on_property_changed();
    void on_property_value_changed(const QString &key, const QVariant &value);
    void on_scale_slider_released(double factor);
    // The given colour (any colour text Qt reads), or the user's choice in the colour dialog.
    void change_selected_color(const std::optional<QString> &predefined_color = std::nullopt);
    // "background" or "border" colour of the first selected text or lead letter.
    void change_text_extra_color(const QString &name_base);
    void group_selection();
    void ungroup_selection();
    void delete_selected_items();
    void select_all_items();
    void on_replace_logo_image();

private:
    // Runs the request; a failure is logged and shown (a numbering limit as a warning toast).
    void guarded(const QString &operation, const std::function<void()> &request, const QString &title = {});
    QWidget *active_panel();
    // The remembered style a panel edits with nothing selected, or null.
    Json *style_of_panel(const QWidget *panel) const;
    // The remembered style that follows an edit of a record of this kind, or null.
    Json *style_of_record(const AnnotationRecord &record) const;
    // Writes the style keys among the changes into the style; other keys are per record.
    void remember(Json *style, const Json &changes) const;
    // The selected items that are still alive, in selection order.
    QList<QGraphicsItem *> live_selection() const;
    void run(std::unique_ptr<Command> command);
    // Runs one update command over the items whose record a map changes, one map each; false,
    // with nothing run, when no map changes anything.
    bool update_items(const QList<QGraphicsItem *> &items, const std::vector<PropertyChanges> &maps);
    void announce() const;
    // What the dock still holds for the selection being left (a held step button, typed text)
    // goes to it first, or nowhere when its objects have left the scene.
    void finish_panel_input();
    // The predefined colour or the dialog's choice as "#rrggbb"; none when cancelled.
    std::optional<QString> choose_colour(
        const std::optional<QString> &predefined, const QString &current, const QString &title) const;
    QWidget *dialog_parent() const;

    AnnotatorTab *tab_;
    AnnotationPanelSource panel_source_;
    QPointer<QWidget> cached_panel_;
};
