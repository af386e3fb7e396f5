/*
 * Builds the application's services around one project and routes the project's signals to whoever
 * must act on them. The constructor creates the managers in the order they depend on one another;
 * _connect_project_manager_signals then links ProjectSignals to the slots here, the window, the
 * shared history and the view. Changes come in through mark_as_unsaved, which feeds the autosave,
 * the view and the window title. Exports fetch their material through _export_scene_data. The
 * window and its panels may be absent, so the slots test for them before using them.
 */
#include "shell/app_context.h"

#include "annotator/annotator_action_handler.h"
#include "annotator/clipboard_service.h"
#include "annotator/probe_results_service.h"
#include "annotator/tools/annotator_tool_recipes.h"
#include "annotator/transform_service.h"
#include "annotator/view_manager.h"
#include "editor/items/item_highlight_manager.h"
#include "editor/panel_theme.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_settings_manager.h"
#include "foundation/logger.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "foundation/user_errors.h"
#include "panels/image_adjustment_panel.h"
#include "plan/plan_drawer_tab.h"
#include "project/autosave_manager.h"
#include "project/export_service.h"
#include "project/layer_service.h"
#include "project/project_manager.h"
#include "project/recent_projects_manager.h"
#include "shell/layer_manager_widget.h"
#include "shell/main_action_handler.h"
#include "shell/ui_main_window.h"
#include "shell/ui_manager.h"
#include "shell/update_manager.h"

#include <QFileInfo>
#include <QGraphicsScene>
#include <QTabBar>
#include <QTimer>

AppContext::AppContext(MainWindow *main_window)
    : main_win(main_window)
{
    settings_manager = std::make_unique<AppSettingsManager>();
    // Widgets that colour themselves when built read the theme from this store.
    set_panel_settings(settings_manager.get());
    project_manager = std::make_unique<ProjectManager>(main_win);
    layer_service = std::make_unique<LayerService>(project_manager.get());
    export_service = new ExportService(project_manager.get(), this);
    // The callback reads the context's members when an export asks for them, not now, so items put
    // in the scene later are found.
    export_service->set_scene_data_source([this]() -> std::optional<ExportSceneData> { return _export_scene_data(); });
    update_manager = std::make_unique<UpdateManager>(main_win);
    scene = new QGraphicsScene(main_win);
    // Without a window there are no tools, and tool_manager stays null.
    if (main_win)
        tool_manager = std::make_unique<ToolManager>(main_win, annotator_tool_recipes());
    // Its timer belongs to the window; the manager itself lives as long as the context.
    autosave_manager = new AutosaveManager(project_manager.get(), main_win, this);
    // The window pointer is copied into the callback, which does nothing when the context was
    // built without a window.
    unified_history_manager = std::make_unique<UnifiedHistoryManager>(*this, [window = main_win] {
        if (window)
            window->update_unified_undo_redo_actions();
    });
    // Both tabs share the one history; each service is bound to its own tab type.
    unified_history_service_annotator
        = std::make_unique<UnifiedHistoryService>(*unified_history_manager, TabType::ANNOTATOR);
    unified_history_service_plan = std::make_unique<UnifiedHistoryService>(*unified_history_manager, TabType::PLAN);
    // These services and the action handlers below receive a context that is still being built.
    // ui_manager and view_manager are not set yet, so their constructors must not count on them.
    clipboard_service = std::make_unique<ClipboardService>(this);
    transform_service = std::make_unique<TransformService>(this);
    probe_results_service = std::make_unique<ProbeResultsService>(this);
    // The project manager had to exist before these two services, which take it as an argument, so
    // it is told of them afterwards.
    project_manager->set_layer_service(layer_service.get());
    project_manager->set_export_service(export_service);
    annotator_action_handler = std::make_unique<AnnotatorActionHandler>(this);
    main_action_handler = new MainActionHandler(this);

    // One instance serves the whole process and the context only points to it. It must be set
    // before the timer setup, which uses it.
    toast_manager = &ToastManager::get_instance();
    _setup_toast_cleanup_timer();
    ui_manager = new UIManager(this);
    view_manager = new ViewManager(*this, this);
    // The shell owns both scenes: the plan follows the photo, and goes under it once a rebuild
    // of the annotation scene has ended.
    connect(view_manager, &ViewManager::background_changed, this, [this] {
        if (ui_manager)
            ui_manager->follow_background();
    });
    connect(view_manager, &ViewManager::scene_rebuilt, this, [this] {
        if (ui_manager)
            ui_manager->after_annotation_rebuild();
    });

    current_theme = settings_manager->get_string(QStringLiteral("theme"), QStringLiteral("dark"));

    // This link is made once, here, and _disconnect_project_manager_signals drops it together with
    // the project's own.
    if (main_win)
        connect(this, &AppContext::project_dirty_state_changed, main_win, &MainWindow::update_window_title);
}

// QObject deletes children in its base destructor, when the unique_ptr members are already gone.
// The three managers below are raw pointers that were given the whole context, so they are deleted
// by hand while those members still live.
AppContext::~AppContext()
{
    // Another context may have installed its own store since. Only this context's store is
    // withdrawn, before it dies with the members.
    if (panel_settings() == settings_manager.get())
        set_panel_settings(nullptr);
    // Before the project manager it reads goes with the members.
    delete view_manager;
    // The slots test these pointers, so a signal that arrives later in the teardown finds null and
    // not a destroyed object.
    view_manager = nullptr;
    delete ui_manager;
    ui_manager = nullptr;
    delete main_action_handler;
    main_action_handler = nullptr;
}

// The timer becomes the window's child and dies with it. One that is already running is left
// alone, as a new start would put off its next timeout.
void AppContext::_setup_toast_cleanup_timer()
{
    // The manager makes the timer anew when the former one died with an earlier window.
    QTimer *timer = toast_manager->cleanup_timer();
    timer->setParent(main_win);
    if (!timer->isActive())
        timer->start(ToastManager::CLEANUP_INTERVAL_MS);
}

// The autosave and the view hear of every change, but listeners are only told when the project
// goes from saved to unsaved. Of three edits after a save, the first emits
// project_dirty_state_changed and the other two stop at the work_is_saved test.
void AppContext::mark_as_unsaved()
{
    // Every change that makes the project unsaved is also work the autosave must write,
    // whether or not the project was unsaved already.
    mark_autosave_dirty();
    // The change may be the project's first mark or take its last one away.
    if (view_manager)
        view_manager->follow_project_content();
    if (!project_manager->work_is_saved())
        return;
    // The flag changes before the signal goes out, so that a listener reading it sees the new
    // state.
    project_manager->set_work_is_saved(false);
    emit project_dirty_state_changed();
}

void AppContext::mark_autosave_dirty()
{
    if (autosave_manager)
        autosave_manager->mark_dirty();
}

// Empties the undo steps of both tabs, not just those of the plan.
void AppContext::clear_plan_history()
{
    // The plan tab's history_manager is this same shared history.
    unified_history_manager->clear();
}

// Two calls without _disconnect_project_manager_signals in between would run the slots twice for
// each signal, as no connection is marked unique. Links straight to the window are made only if
// there is one at this moment; the context's own slots test main_win when they run.
void AppContext::_connect_project_manager_signals()
{
    ProjectSignals *s = project_manager->project_signals;
    MainWindow *window = main_win;
    connect(s, &ProjectSignals::project_loaded, this, &AppContext::_on_project_loaded);
    connect(s, &ProjectSignals::project_saved, this, &AppContext::_on_project_saved);
    connect(s, &ProjectSignals::project_created, this, &AppContext::_on_project_created);
    connect(s, &ProjectSignals::project_state_changed, this, &AppContext::_on_project_state_changed);
    if (window) {
        connect(s, &ProjectSignals::scene_needs_rebuild, window, &MainWindow::rebuild_scene_from_models);
        connect(s, &ProjectSignals::window_title_needs_update, window, &MainWindow::update_window_title);
    }
    connect(s, &ProjectSignals::image_adjustments_changed, this, &AppContext::_on_image_adjustments_changed);
    // Has the same effect as plan_history_needs_clear below, since both end in clear on the one
    // shared history.
    connect(s, &ProjectSignals::history_needs_clear, unified_history_manager.get(), &UnifiedHistoryManager::clear);
    connect(s, &ProjectSignals::plan_history_needs_clear, this, &AppContext::clear_plan_history);
    connect(s, &ProjectSignals::image_panel_needs_reset, this, &AppContext::_on_image_panel_reset);
    connect(s, &ProjectSignals::plan_tab_needs_sync, this, &AppContext::_on_plan_tab_sync);
    connect(s, &ProjectSignals::plan_tab_path_changed, this, &AppContext::_on_plan_tab_path_changed);
    connect(s, &ProjectSignals::plan_tab_saved_state_changed, this, &AppContext::_on_plan_tab_saved_state_changed);
    connect(s, &ProjectSignals::layer_manager_needs_populate, this, [this] {
        if (main_win && main_win->annotator_layer_manager)
            main_win->annotator_layer_manager->populate_layers();
    });
    if (window)
        connect(s, &ProjectSignals::welcome_message_needs_update, window, &MainWindow::update_welcome_message);
    connect(s, &ProjectSignals::autosave_needs_mark_clean, autosave_manager, &AutosaveManager::mark_clean);
    if (window) {
        connect(s, &ProjectSignals::scene_visibility_needs_update, window, &MainWindow::update_scene_visibility);
    }
    connect(s, &ProjectSignals::background_image_needs_display, view_manager, &ViewManager::display_background_image);
    // A new blank project keeps the shown tab following the user; only the close drops that.
    connect(s, &ProjectSignals::ui_manager_needs_cleanup, this, [this] {
        if (ui_manager)
            ui_manager->cleanup(false);
    });
    connect(s, &ProjectSignals::view_manager_needs_cleanup, view_manager, &ViewManager::cleanup);
    connect(s, &ProjectSignals::toast_warning, this, [this](const QString &text) {
        toast_manager->show_warning(text, main_win, ToastNotification::DEFAULT_DURATION_MS);
    });
    connect(s, &ProjectSignals::toast_success, this, [this](const QString &text) {
        toast_manager->show_success(text, main_win, ToastNotification::DEFAULT_DURATION_MS);
    });
    connect(s, &ProjectSignals::toast_info, this, [this](const QString &text) {
        toast_manager->show_info(text, main_win, ToastNotification::DEFAULT_DURATION_MS);
    });
    // The four request signals ask the interface for something on the project's behalf: two are
    // answered through a callback, one through another signal, and one shows an error.
    connect(s, &ProjectSignals::request_image_adjustments, this, &AppContext::_on_request_image_adjustments);
    connect(s, &ProjectSignals::request_background_image_check, this, &AppContext::_on_request_background_image_check);
    connect(s, &ProjectSignals::request_error_display, this, &AppContext::_on_request_error_display);
    connect(s, &ProjectSignals::request_export_scene_data, this, &AppContext::_on_request_export_scene_data);
}

namespace {

// Null for the receiver and the slot matches every connection of the signal, including those made
// by objects other than this context. Such an object has to connect again afterwards.
template <typename Signal> void drop_connections(ProjectSignals *sender, Signal signal)
{
    QObject::disconnect(sender, signal, nullptr, nullptr);
}

} // namespace

// Each signal linked in _connect_project_manager_signals needs its line here; one left out would
// be linked twice after the next connect. background_image_check_result is not in the list and
// keeps its connections.
void AppContext::_disconnect_project_manager_signals()
{
    try {
        ProjectSignals *s = project_manager->project_signals;
        // Every connection of each relayed signal goes, in the order they were made.
        drop_connections(s, &ProjectSignals::project_loaded);
        drop_connections(s, &ProjectSignals::project_saved);
        drop_connections(s, &ProjectSignals::project_created);
        drop_connections(s, &ProjectSignals::project_state_changed);
        drop_connections(s, &ProjectSignals::scene_needs_rebuild);
        drop_connections(s, &ProjectSignals::window_title_needs_update);
        drop_connections(s, &ProjectSignals::image_adjustments_changed);
        drop_connections(s, &ProjectSignals::history_needs_clear);
        drop_connections(s, &ProjectSignals::plan_history_needs_clear);
        drop_connections(s, &ProjectSignals::image_panel_needs_reset);
        drop_connections(s, &ProjectSignals::plan_tab_needs_sync);
        drop_connections(s, &ProjectSignals::plan_tab_path_changed);
        drop_connections(s, &ProjectSignals::plan_tab_saved_state_changed);
        drop_connections(s, &ProjectSignals::layer_manager_needs_populate);
        drop_connections(s, &ProjectSignals::welcome_message_needs_update);
        drop_connections(s, &ProjectSignals::autosave_needs_mark_clean);
        drop_connections(s, &ProjectSignals::scene_visibility_needs_update);
        drop_connections(s, &ProjectSignals::background_image_needs_display);
        drop_connections(s, &ProjectSignals::ui_manager_needs_cleanup);
        drop_connections(s, &ProjectSignals::view_manager_needs_cleanup);
        drop_connections(s, &ProjectSignals::toast_warning);
        drop_connections(s, &ProjectSignals::toast_success);
        drop_connections(s, &ProjectSignals::toast_info);
        drop_connections(s, &ProjectSignals::request_image_adjustments);
        drop_connections(s, &ProjectSignals::request_background_image_check);
        drop_connections(s, &ProjectSignals::request_error_display);
        drop_connections(s, &ProjectSignals::request_export_scene_data);
        QObject::disconnect(this, &AppContext::project_dirty_state_changed, nullptr, nullptr);
    } catch (const std::exception &e) {
        // The exception is logged and then passed on, so the caller still has to deal with it.
        logger().debug(QStringLiteral("Erreur lors de la déconnexion des signaux (normal lors de la fermeture): %1")
                           .arg(QString::fromUtf8(e.what())));
        throw;
    }
}

void AppContext::_on_project_loaded(const QString &path, const ImageSource &)
{
    logger().debug(QStringLiteral("Projet chargé : %1").arg(path));
    // Every opened file is told by its own name, however it was opened (a restored session
    // has none, and says so itself).
    if (!path.isEmpty() && toast_manager)
        toast_manager->show_success(QStringLiteral("Projet chargé\u00a0: %1").arg(QFileInfo(path).fileName()), main_win,
            ToastNotification::DEFAULT_DURATION_MS);
    if (!ui_manager)
        return;
    ui_manager->note_new_project();
    // Index 1 is the annotation tab. The order below matters: the plan tab has to take in the
    // loaded records before the plan is laid under the photo, or the former plan could be shown
    // there.
    if (!main_win || !main_win->tab_bar || main_win->tab_bar->currentIndex() != 1)
        return;
    // On the annotation tab the loaded plan is rebuilt, then laid under the photo.
    if (main_win->plan_drawer_tab_widget)
        main_win->plan_drawer_tab_widget->sync_project_and_rebuild_scene();
    ui_manager->lay_plan_under_annotations();
}

// The project is already saved when this runs, so a failure to update the recent list is logged
// and goes no further.
void AppContext::_on_project_saved(const QString &path)
{
    try {
        RecentProjectsManager recent(*settings_manager);
        recent.add_project(path, QFileInfo(path).fileName());
    } catch (const std::exception &e) {
        logger().warning(
            QStringLiteral("Impossible d'ajouter le projet aux récents : %1").arg(QString::fromUtf8(e.what())));
    }
}

void AppContext::_on_project_created()
{
    logger().debug(QStringLiteral("Nouveau projet créé"));
    if (ui_manager)
        ui_manager->note_new_project();
}

// The two directions differ. Saved only sets the flag and emits nothing from here; unsaved goes
// through mark_as_unsaved, with its autosave mark and its signal.
void AppContext::_on_project_state_changed(bool saved)
{
    if (saved)
        project_manager->set_work_is_saved(true);
    else
        mark_as_unsaved();
}

// The settings are held in up to three places: the panel, the window and the project. All those
// present receive the same values, so that a later read from one agrees with the others.
void AppContext::_on_image_adjustments_changed(const ImageAdjustmentSettings &settings)
{
    if (main_win && main_win->image_adj_panel)
        main_win->image_adj_panel->set_values(settings);
    if (main_win)
        main_win->image_adjustment_settings = settings;
    project_manager->set_image_adjustment_settings(settings);
}

// The values are read back from the panel after its reset, so the window and the project store
// what the panel holds. Without a panel, a default ImageAdjustmentSettings is used.
void AppContext::_on_image_panel_reset()
{
    ImageAdjustmentSettings values;
    if (main_win && main_win->image_adj_panel) {
        main_win->image_adj_panel->reset_values();
        values = main_win->image_adj_panel->get_values();
    }
    if (main_win)
        main_win->image_adjustment_settings = values;
    project_manager->set_image_adjustment_settings(values);
}

void AppContext::_on_plan_tab_sync(const PlanObjectList &)
{
    // Every emission carries an empty list: the plan tab reads the project's own records.
    if (main_win && main_win->plan_drawer_tab_widget)
        main_win->plan_drawer_tab_widget->sync_project_and_rebuild_scene();
}

// Sets the path alone; no rebuild of the plan is started from here.
void AppContext::_on_plan_tab_path_changed(const QString &path)
{
    if (main_win && main_win->plan_drawer_tab_widget)
        main_win->plan_drawer_tab_widget->current_plan_path = path;
}

void AppContext::_on_plan_tab_saved_state_changed(bool saved)
{
    if (main_win && main_win->plan_drawer_tab_widget)
        main_win->plan_drawer_tab_widget->work_is_saved = saved;
}

// The window's copy wins: it is written into the project first, and the callback then receives the
// project's value. Without a window the project's own settings are the answer. An empty callback
// still lets the project be brought up to date.
void AppContext::_on_request_image_adjustments(const ImageAdjustmentsCallback &callback)
{
    if (main_win)
        project_manager->set_image_adjustment_settings(main_win->image_adjustment_settings);
    if (callback)
        callback(project_manager->image_adjustment_settings());
}

// The answer is a second signal on the same ProjectSignals object, true while the context holds a
// background item.
void AppContext::_on_request_background_image_check()
{
    emit project_manager->project_signals->background_image_check_result(bool(background_image_item));
}

void AppContext::_on_request_error_display(const UserError &error, const QString &operation, const QString &title)
{
    show_user_friendly_error(main_win, error, operation, title);
}

// Gathers the scene, its background and overlay items, and a fresh picture of the plan. This is
// more than a getter: it has the interface manager prepare the overlay and it ends the flashes
// running in the scene.
ExportSceneData AppContext::_export_scene_data()
{
    ExportSceneData data { scene, background_image_item, plan_overlay_item, std::nullopt };
    // The plan as it is now, whatever the tab: the plan tab's own entry takes the overlay off
    // the annotation scene, and the plan may have changed since it was laid.
    if (ui_manager) {
        ui_manager->_prepare_plan_overlay_for_annotator();
        // With no offset set, the plan is placed at (0, 0). The failure travels with the picture
        // so that the export receives both. Without an interface manager, plan_overlay stays
        // empty.
        data.plan_overlay = PlanOverlayPicture { ui_manager->_plan_overlay_image,
            ui_manager->_plan_overlay_offset.value_or(QPointF()), ui_manager->_plan_overlay_failure };
    }
    // An add's flash is for the screen; the report gets every item in its own colours.
    if (scene)
        get_highlight_manager().end_flashes_in(scene);
    return data;
}

// Gives the same data as the source handed to the export service in the constructor. An empty
// callback skips the work altogether, the overlay preparation included.
void AppContext::_on_request_export_scene_data(const ExportSceneDataCallback &callback)
{
    if (callback)
        callback(_export_scene_data());
}

#include "moc_app_context.cpp"
