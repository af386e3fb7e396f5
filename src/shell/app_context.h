#pragma once

#include "editor/editor_context.h"
#include "foundation/qt_safety.h"
#include "project/export_scene_data.h"
#include "project/image_adjustment_settings.h"
#include "project/image_source.h"
#include "project/project_signals.h"

#include <QGraphicsPixmapItem>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class AnnotatorActionHandler;
class AppSettingsManager;
class AutosaveManager;
class ClipboardService;
class ExportService;
class LayerService;
class MainActionHandler;
class MainWindow;
class ProbeResultsService;
class ProjectManager;
class QGraphicsScene;
class ToastManager;
class ToolManager;
class TransformService;
class UIManager;
class UnifiedHistoryManager;
class UnifiedHistoryService;
class UpdateManager;
class ViewManager;

// The composition root: creates every service once, in a fixed order, holds them until the
// main window closes, and relays the project's signals to the interface. The shell reaches the
// services through it; the editors below the shell through its EditorContext face. Interface
// thread only.
class AppContext : public QObject, public EditorContext
{
    Q_OBJECT

public:
    // Built first thing by the main window's constructor; nothing built here may use the
    // window's `context`, which the window receives only when this returns.
    explicit AppContext(MainWindow *main_win);
    ~AppContext() override;

    // The one way to flag the project modified: marks the autosave dirty, and emits
    // project_dirty_state_changed only on the change from saved to unsaved.
    void mark_as_unsaved() override;
    // The autosave manager's mark_dirty.
    void mark_autosave_dirty() override;

    // The editors' view of the attributes below (app_context_editor.cpp).
    ProjectManager *editor_project_manager() override;
    QGraphicsScene *editor_scene() override;
    LayerService *editor_layer_service() override;
    AppSettingsManager *editor_settings() override;
    QString editor_theme() const override;
    // The toast manager; the process-wide one while the context is still being built.
    ToastManager &editor_toasts() override;
    UnifiedHistoryManager *editor_history_manager() override;
    UnifiedHistoryService *editor_annotation_history() override;
    UnifiedHistoryService *editor_plan_history() override;
    ViewManager *editor_view_manager() override;
    ToolManager *editor_tool_manager() override;
    ClipboardService *editor_clipboard_service() override;
    TransformService *editor_transform_service() override;
    ProbeResultsService *editor_probe_results_service() override;
    AnnotatorActionHandler *editor_annotator_actions() override;
    EditorWindow *editor_window() override;
    AnnotatorTab *editor_annotator_tab() override;
    PlanClipboardTarget *editor_plan_clipboard() override;
    void editor_mark_plan_overlay_dirty() override;

    // The 27 relays of the project signals (all but background_image_check_result); made once
    // the whole interface exists, before the autosave recovery.
    void _connect_project_manager_signals();
    // Removes every connection of those signals, then of project_dirty_state_changed. A failure
    // ends the removal and is logged; the close goes on.
    void _disconnect_project_manager_signals();
    // The plan tab's history is the shared one: emptying it empties both tabs' history.
    void clear_plan_history();

    // Attributes in creation order. A bare context (tests, no main window) leaves the
    // window-bound ones null, and every relay to them then does nothing.
    MainWindow *main_win = nullptr; // not owned: the window owns the context
    std::unique_ptr<AppSettingsManager> settings_manager;
    std::unique_ptr<ProjectManager> project_manager;
    std::unique_ptr<LayerService> layer_service;
    ExportService *export_service = nullptr; // a Qt child of the context
    std::unique_ptr<UpdateManager> update_manager;
    QGraphicsScene *scene = nullptr; // the annotation scene, a Qt child of the main window
    std::unique_ptr<ToolManager> tool_manager; // the annotation tools; null without a main window
    AutosaveManager *autosave_manager = nullptr; // a Qt child of the context
    std::unique_ptr<UnifiedHistoryManager> unified_history_manager;
    std::unique_ptr<UnifiedHistoryService> unified_history_service_annotator;
    std::unique_ptr<UnifiedHistoryService> unified_history_service_plan;
    std::unique_ptr<ClipboardService> clipboard_service;
    std::unique_ptr<TransformService> transform_service;
    std::unique_ptr<ProbeResultsService> probe_results_service;
    MainActionHandler *main_action_handler = nullptr; // owned
    std::unique_ptr<AnnotatorActionHandler> annotator_action_handler;
    ToastManager *toast_manager = nullptr; // process-wide, borrowed
    UIManager *ui_manager = nullptr; // owned
    ViewManager *view_manager = nullptr; // owned
    QString current_theme;
    // background_image_item and plan_overlay_item come next, from EditorContext.
    GraphicsItemPointer<QGraphicsItem> welcome_message_item; // stays empty: the welcome screen is a widget

signals:
    void project_dirty_state_changed();

private:
    void _on_project_loaded(const QString &path, const ImageSource &image);
    void _on_project_saved(const QString &path);
    void _on_project_created();
    void _on_project_state_changed(bool saved);
    void _on_image_adjustments_changed(const ImageAdjustmentSettings &settings);
    void _on_image_panel_reset();
    void _on_plan_tab_sync(const PlanObjectList &records);
    void _on_plan_tab_path_changed(const QString &path);
    void _on_plan_tab_saved_state_changed(bool saved);
    void _on_request_image_adjustments(const ImageAdjustmentsCallback &callback);
    void _on_request_background_image_check();
    void _on_request_error_display(const UserError &error, const QString &operation, const QString &title);
    void _on_request_export_scene_data(const ExportSceneDataCallback &callback);
    // What the export renders: the scene, its photo and the plan rendered for it now.
    ExportSceneData _export_scene_data();
    void _setup_toast_cleanup_timer();
};
