/*
 * Builds the window's menus around one map of actions keyed by id. The actions are made first,
 * because connecting a target and filling a menu both look them up by id; the menus then show
 * those same objects, so an entry, its key and its enabled state cannot drift apart. Entries
 * outside the map are made directly in their menu and have no id. Dock entries work in both
 * directions: a click moves the dock, and the dock's visibility sets the tick. Shortcuts and the
 * undo and redo states are applied last, when all the actions exist.
 */
#include "shell/main_menu.h"

#include "annotator/annotator_tab.h"
#include "editor/tools/tool_manager.h"
#include "foundation/constants.h"
#include "project/project_manager.h"
#include "shell/annotation_service_calls.h"
#include "shell/app_context.h"
#include "shell/main_action_handler.h"
#include "shell/option_dialogs.h"
#include "shell/ui_main_window.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

#include <functional>

namespace main_menu_detail {

// The map's ids in creation order: the key rules and the key dispatcher walk them so.
constexpr const char *MAP_IDS[] = { "file_new_blank", "file_open", "file_save_as", "file_export_image", "plan_undo",
    "plan_redo", "ann_undo", "ann_redo", "ann_redo_alt", "ann_delete", "ann_copy", "ann_paste", "ann_paste_inplace",
    "ann_duplicate", "ann_duplicate_offset", "ann_deselect_all", "ann_group", "ann_ungroup", "ann_select_all",
    "ann_rename", "ann_bring_to_front", "ann_send_to_back", "tool_crop" };

// Enabled by the history and the selection; every other action starts enabled.
constexpr const char *STARTS_DISABLED[] = { "plan_undo", "plan_redo", "ann_undo", "ann_redo", "ann_delete" };

// Compares by text, since the table holds plain C strings. An id that is not listed starts
// enabled.
bool starts_disabled(const QString &id)
{
    for (const char *disabled : STARTS_DISABLED) {
        if (id == QLatin1String(disabled))
            return true;
    }
    return false;
}

void create_map_actions(MainWindow *w)
{
    // An id added to the table gets its action here, but does nothing until setup_main_menu or
    // connect_annotation_handler_entries gives it a target, and it shows in a menu only if a list
    // there names it.
    for (const char *id : MAP_IDS) {
        const QString key = QString::fromLatin1(id);
        // The window is the parent and so owns the action; menus that show it later do not take it
        // over.
        auto *action = new QAction(QString::fromUtf8(find_action(key).text), w);
        action->setEnabled(!starts_disabled(key));
        w->addAction(action);
        w->actions.insert(key, action);
    }
    // These aliases point to the very actions in the map, so enabling one through its alias also
    // changes its menu entry. An id misspelt here yields a null pointer rather than an error, so a
    // renamed id must be changed here too.
    w->plan_undo_action = w->actions.value(QStringLiteral("plan_undo"));
    w->plan_redo_action = w->actions.value(QStringLiteral("plan_redo"));
    w->undo_action = w->actions.value(QStringLiteral("ann_undo"));
    w->redo_action = w->actions.value(QStringLiteral("ann_redo"));
    w->delete_action = w->actions.value(QStringLiteral("ann_delete"));
    w->copy_action = w->actions.value(QStringLiteral("ann_copy"));
    w->paste_action = w->actions.value(QStringLiteral("ann_paste"));
    w->paste_inplace_action = w->actions.value(QStringLiteral("ann_paste_inplace"));
    w->group_action = w->actions.value(QStringLiteral("ann_group"));
    w->ungroup_action = w->actions.value(QStringLiteral("ann_ungroup"));
}

// Connects a map action to its target. The id must already be in the map: an unknown one gives a
// null sender, and Qt then only warns and connects nothing. With the window as receiver, the
// connection ends when the window is destroyed. The target takes no argument, so the checked flag
// of the signal is dropped.
void on_trigger(MainWindow *w, const char *id, std::function<void()> target)
{
    QObject::connect(w->actions.value(QString::fromLatin1(id)), &QAction::triggered, w, std::move(target));
}

// For entries that need no id: the menu owns the action and the map never learns of it, so nothing
// can find it by id.
QAction *add_entry(QMenu *menu, MainWindow *w, const QString &text, std::function<void()> target)
{
    QAction *action = menu->addAction(text);
    QObject::connect(action, &QAction::triggered, w, std::move(target));
    return action;
}

// Lists map actions in the given order, a null id standing for a separator. For example, {
// "ann_redo", nullptr, "ann_delete" } gives two entries with a line between them.
void add_map_entries(QMenu *menu, MainWindow *w, std::initializer_list<const char *> ids)
{
    for (const char *id : ids) {
        if (!id)
            menu->addSeparator();
        else
            menu->addAction(w->actions.value(QString::fromLatin1(id)));
    }
}

// Qt reports no visibility change for a dock hidden before the window first shows (the plan
// tab hides the Gestion dock while the window is built): the tick learns it here.
class DockHiddenTick : public QObject
{
public:
    // The action is the parent, so the filter lives exactly as long as the tick it changes. Qt
    // drops an event filter by itself when the filter object is destroyed.
    DockHiddenTick(QDockWidget *dock, QAction *action)
        : QObject(action)
        , action_(action)
    {
        dock->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends this event when a widget is hidden explicitly, even if its parent is not on
        // screen yet, which is the case that the visibility signal misses.
        if (event->type() == QEvent::HideToParent)
            action_->setChecked(false);
        // The base class answers false, so the dock still receives the event.
        return QObject::eventFilter(watched, event);
    }

private:
    QAction *action_;
};

// The tick follows the dock's visibility, which Qt also reports false for a dock behind
// another dock's tab; choosing the unticked entry therefore shows and raises such a dock.
QAction *add_dock_toggle(QMenu *menu, MainWindow *w, const QString &text, QDockWidget *dock, bool ticked)
{
    QAction *action = menu->addAction(text);
    // The initial tick is only a starting value; the dock's later visibility changes replace it.
    action->setCheckable(true);
    action->setChecked(ticked);
    // It listens to triggered and not to toggled: setChecked, called when the dock's visibility
    // changes, emits only toggled. Listening to that would send each visibility change back to
    // toggle_dock as if the user had clicked.
    QObject::connect(action, &QAction::triggered, w, [w, dock](bool checked) { w->toggle_dock(dock, checked); });
    // Without a dock the entry is still made, but only clicks change its tick.
    if (dock) {
        QObject::connect(dock, &QDockWidget::visibilityChanged, action, &QAction::setChecked);
        new DockHiddenTick(dock, action);
    }
    return action;
}

// The annotation tab's entries that its action handler carries out.
void connect_annotation_handler_entries(MainWindow *w, AppContext *context, QMenu *image_menu, QAction *results)
{
    namespace calls = annotation_service_calls;
    // Turns a service call into a target without arguments. The captures are copies, because the
    // target runs long after this function has returned; the context itself must outlive the
    // connections.
    const auto bind = [context](void (*call)(AppContext &)) -> std::function<void()> {
        return [context, call] { call(*context); };
    };
    // Same for calls that take a flag, which is fixed now, at connection time. One call thus
    // serves two entries: paste with false is the plain paste and with true the one in place.
    const auto bind_flag = [context](void (*call)(AppContext &, bool), bool flag) -> std::function<void()> {
        return [context, call, flag] { call(*context, flag); };
    };
    on_trigger(w, "ann_copy", bind(calls::copy_selection));
    on_trigger(w, "ann_paste", bind_flag(calls::paste_selection, false));
    on_trigger(w, "ann_paste_inplace", bind_flag(calls::paste_selection, true));
    on_trigger(w, "ann_duplicate", bind_flag(calls::duplicate_selection, false));
    on_trigger(w, "ann_duplicate_offset", bind_flag(calls::duplicate_selection, true));
    on_trigger(w, "ann_deselect_all", bind(calls::deselect_all));
    on_trigger(w, "ann_rename", bind(calls::rename_selected));
    on_trigger(w, "ann_bring_to_front", bind(calls::bring_to_front));
    on_trigger(w, "ann_send_to_back", bind(calls::send_to_back));
    QObject::connect(results, &QAction::triggered, w, bind(calls::update_amiante_results));

    // Positive angles turn to the right: the two entries below pass 90 and -90.
    const auto rotate = [context](int angle) -> std::function<void()> {
        return [context, angle] { calls::rotate_project(*context, angle); };
    };
    // Only the pointer to the mode is kept until the click, so the mode must be a string literal
    // or something else that lives as long.
    const auto flip = [context](const char *mode) -> std::function<void()> {
        return [context, mode] { calls::flip_project(*context, QString::fromLatin1(mode)); };
    };
    // These entries go to the end of the Image menu, so their place depends on this function being
    // called after the crop and fit entries were added.
    image_menu->addSeparator();
    add_entry(image_menu, w, QStringLiteral("Pivoter à 90° à droite"), rotate(90));
    add_entry(image_menu, w, QStringLiteral("Pivoter à 90° à gauche"), rotate(-90));
    image_menu->addSeparator();
    add_entry(image_menu, w, QStringLiteral("Miroir Horizontal"), flip("horizontal"));
    add_entry(image_menu, w, QStringLiteral("Miroir Vertical"), flip("vertical"));
}

} // namespace main_menu_detail

void setup_main_menu(MainWindow *w, AppContext *context)
{
    using namespace main_menu_detail;
    create_map_actions(w);
    ProjectManager *pm = context->project_manager.get();
    // Read once, here. If the handler is null at this point, its entries are still listed but do
    // nothing, even if the context gets a handler later.
    MainActionHandler *handler = context->main_action_handler;
    // Takes only methods without parameters that return nothing; anything else needs its own
    // lambda, as the update check does below.
    const auto main_action = [handler](void (MainActionHandler::*operation)()) -> std::function<void()> {
        return [handler, operation] {
            if (handler)
                (handler->*operation)();
        };
    };

    // The project manager is captured as a plain pointer, so it must already exist here and remain
    // the same object for as long as the window can trigger these actions.
    on_trigger(w, "file_new_blank", [pm] { pm->new_blank_project(); });
    on_trigger(w, "file_open", [pm] { pm->open_project(); });
    on_trigger(w, "file_save_as", [pm] { pm->save_project_as(); });
    on_trigger(w, "file_export_image", [pm] { pm->export_as_image(); });
    // Both tabs' undo actions lead to the same method. Separate actions remain necessary because
    // each menu shows its own and each is enabled and given keys separately.
    for (const char *id : { "plan_undo", "ann_undo" })
        on_trigger(w, id, [w] { w->unified_undo(); });
    // The alternative redo is in no menu; it is reached by its key, through the window it was
    // added to.
    for (const char *id : { "plan_redo", "ann_redo", "ann_redo_alt" })
        on_trigger(w, id, [w] { w->unified_redo(); });
    // The tab's own requests; it hands them to its event handler.
    const auto tab = [w]() -> AnnotatorTab * { return w->annotator_tab_widget; };
    // The tab is fetched at each click and not captured here, so the request follows the window's
    // current pointer and does nothing while that is null.
    on_trigger(w, "ann_delete", [tab] {
        if (AnnotatorTab *t = tab())
            t->delete_selected_items();
    });
    on_trigger(w, "ann_select_all", [tab] {
        if (AnnotatorTab *t = tab())
            t->select_all_items();
    });
    on_trigger(w, "ann_group", [tab] {
        if (AnnotatorTab *t = tab())
            t->group_selection();
    });
    on_trigger(w, "ann_ungroup", [tab] {
        if (AnnotatorTab *t = tab())
            t->ungroup_selection();
    });
    // The tool manager is also looked up at the click, so it may be created after the menus.
    on_trigger(w, "tool_crop", [context] {
        if (context->tool_manager)
            context->tool_manager->activate_tool(QStringLiteral("tool_crop"));
    });

    QMenuBar *bar = w->menuBar();
    QMenu *file_menu = bar->addMenu(QStringLiteral("Fichier"));
    add_map_entries(file_menu, w, { "file_new_blank", "file_open", "file_save_as", nullptr, "file_export_image" });
    file_menu->addSeparator();

    w->plan_edit_menu = bar->addMenu(QStringLiteral("Plan"));
    add_map_entries(w->plan_edit_menu, w, { "plan_undo", "plan_redo" });

    w->ann_edit_menu = bar->addMenu(QStringLiteral("Édition"));
    add_map_entries(w->ann_edit_menu, w,
        { "ann_undo", "ann_redo", nullptr, "ann_delete", nullptr, "ann_copy", "ann_paste", "ann_paste_inplace",
            "ann_duplicate", "ann_duplicate_offset", nullptr, "ann_select_all", "ann_deselect_all", nullptr,
            "ann_rename", nullptr, "ann_bring_to_front", "ann_send_to_back", nullptr, "ann_group", "ann_ungroup" });

    w->image_menu = bar->addMenu(QStringLiteral("Image"));
    // The only dock entry that starts unticked; the three in the help menu start ticked.
    w->toggle_adjustment_action
        = add_dock_toggle(w->image_menu, w, QStringLiteral("Panneau d'Ajustement"), w->adjustment_dock, false);
    w->image_menu->addSeparator();
    add_map_entries(w->image_menu, w, { "tool_crop" });
    add_entry(w->image_menu, w, QStringLiteral("Adapter à la vue (Annotation)"), [w] { w->fit_annotation_view(); });

    // An action placed directly on the bar: clicking it triggers it at once, with no menu to open.
    // Its place between Image and the help menu comes from the order of these calls.
    QAction *results = bar->addAction(QStringLiteral("Saisir les Résultats Amiante..."));
    connect_annotation_handler_entries(w, context, w->image_menu, results);

    QMenu *help_menu = bar->addMenu(QStringLiteral("Aide et Options"));
    w->cheat_sheet_action = create_cheat_sheet_action(w);
    help_menu->addAction(w->cheat_sheet_action);
    help_menu->addSeparator();
    add_entry(help_menu, w, QStringLiteral("Changer de Thème (Clair/Sombre)"), main_action(&MainActionHandler::toggle_theme));
    add_entry(help_menu, w, QStringLiteral("Préférences..."), main_action(&MainActionHandler::show_preferences_dialog));
    help_menu->addSeparator();
    add_dock_toggle(help_menu, w, QStringLiteral("Panneau Outils"), w->tools_dock, true);
    add_dock_toggle(help_menu, w, QStringLiteral("Panneau Propriétés"), w->properties_dock, true);
    w->toggle_gestion_action
        = add_dock_toggle(help_menu, w, QStringLiteral("Panneau Gestion (Nav/Calques)"), w->left_tab_dock, true);
    help_menu->addSeparator();
    // Written out because check_for_updates takes a parameter, which main_action cannot pass.
    // False asks for a check that is not silent, as the user requested it.
    add_entry(help_menu, w, QStringLiteral("Vérifier les mises à jour..."), [handler] {
        if (handler)
            handler->check_for_updates(false);
    });
    add_entry(help_menu, w, QStringLiteral("Signaler un problème..."), main_action(&MainActionHandler::show_bug_report_dialog));
    help_menu->addSeparator();
    add_entry(help_menu, w, QStringLiteral("Récupérer un projet depuis une archive..."),
        main_action(&MainActionHandler::recover_project_from_zip));
    add_entry(help_menu, w, QStringLiteral("Afficher le README..."), main_action(&MainActionHandler::show_readme_dialog));
    add_entry(help_menu, w, QStringLiteral("À propos de..."), main_action(&MainActionHandler::show_about_dialog));

    // Kept last, after the map, its aliases and the menus have been filled: keys can only be given
    // to actions that exist, and the undo and redo states replace the disabled start set above.
    w->apply_shortcuts();
    w->update_unified_undo_redo_actions();
}
