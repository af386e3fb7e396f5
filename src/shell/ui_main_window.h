#pragma once

#include "editor/canvas_host.h"
#include "editor/canvas_view.h"
#include "editor/editor_window.h"
#include "foundation/theme.h"
#include "panels/panel_window_access.h"
#include "project/image_adjustment_settings.h"
#include "shell/action_map.h"
#include "shell/app_context.h"
#include "shell/dock_widgets.h"

#include <QByteArray>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>

class AnnotatorTab;
class ImageAdjustmentPanel;
class LayerManagerWidget;
class NavigatorView;
class PlanDrawerTab;
class PropertiesManager;
class QAction;
class QDockWidget;
class QMenu;
class QMimeData;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class ShortcutManager;
class StatusIndicatorsWidget;
class StatusProgressWidget;
class UIBuilder;
class WindowManager;

// What a clipboard offers as a new background: a picture, the encoded bytes of one, or an image
// file. Nothing is decoded here: bytes and files go to the photo loader.
struct ClipboardPicture
{
    QImage image;
    QByteArray bytes;
    QString file;

    bool is_empty() const { return image.isNull() && bytes.isEmpty() && file.isEmpty(); }
};
// The first picture a clipboard's contents offer, in this order: the first of the image formats
// (PNG, JPEG, BMP, WebP, TIFF) whose header reads, as bytes; the contents' image data (Qt's own
// image format), then `clipboard_image`; then the first existing local file with an image suffix
// named by a URL or by the text (spaces, then double quotes, trimmed at both ends).
ClipboardPicture find_clipboard_picture(const QMimeData *contents, const QImage &clipboard_image = QImage());

// The application's one top-level window: the two tabs over a stacked page area, the shared
// undo and redo that return to the tab an entry came from, the title with its unsaved star,
// opening a project by path, and the orderly close with the save question.
class MainWindow : public QMainWindow, public EditorWindow, public CanvasHost, public PanelWindowAccess
{
    Q_OBJECT

public:
    // How long the close waits for a running export before it warns (it keeps waiting).
    static constexpr int EXPORT_WAIT_WARNING_MS = 3000;
    static constexpr int UPDATE_CHECK_DELAY_MS = 2000;
    static constexpr int TOAST_MS = 2000;
    // A refused undo or redo says why and what became of the step: longer to read.
    static constexpr int REFUSED_STEP_TOAST_MS = 6000;
    static constexpr int WELCOME_REPLACE_DELAY_MS = 100;

    explicit MainWindow(const QString &font_family = QStringLiteral("Segoe UI"));
    ~MainWindow() override;

    // Opens the project file at the path (after the save question when work is unsaved);
    // false when nothing was opened. Reports its own failures.
    bool open_project_path(const QString &path);
    // Hands the switch to the UI manager.
    void on_tab_changed(int index);
    // Makes the clipboard's image the project's background and shows the annotation tab.
    bool _import_image_from_clipboard();
    void on_import_clipboard_shortcut();

    // Every action gets its key (stored or default) and a tooltip naming it.
    void apply_shortcuts();
    // Reads the theme setting and restyles the window.
    void apply_theme();
    // "resources/icons/common/<name>.png" under the resource folder; the file may be missing.
    QString get_icon_path(const QString &icon_name) const override;

    // "Quorvin - <file name or Nouveau Projet>" with "*" while unsaved.
    void update_window_title();
    // The annotation tab's actions and the selection count.
    void update_undo_redo_actions() override;
    // Undo (redo) the shared history's last entry, then show the tab it came from.
    void unified_undo();
    void unified_redo();
    // Only the shown tab's undo pair holds the undo and redo keys (two enabled actions with one
    // key would cancel each other); the history's change callback.
    void update_unified_undo_redo_actions();

    // Forwarders to the view manager.
    void update_scene_visibility();
    void rebuild_scene_from_models();
    void update_welcome_message();
    void on_image_adjustment_changed();

    // Shows the dock when hidden, hides it when shown.
    void toggle_dock(QDockWidget *dock);
    // Shows and raises the dock (also one behind another dock's tab), or hides it.
    void toggle_dock(QDockWidget *dock, bool show);
    // Fits every item of the annotation scene, with a 50-unit margin, into the canvas.
    void fit_annotation_view();

    // What the property panels reach of the window (their Delete key, Escape in a field).
    QWidget *panel_window_widget() override { return this; }
    int shown_tab_index() const override;
    bool plan_has_selection() const override;
    void plan_handle_key_press(QKeyEvent *event) override;
    void annotation_delete_selected_items() override;
    void focus_annotation_canvas() override;
    QList<QKeySequence> history_keys() const override;

    // The annotation canvas's pointer and zoom go to the status indicators.
    void canvas_cursor_position_changed(const QPointF &scene_pos) override;
    void canvas_zoom_changed(double percent) override;
    // A right press on a lead letter restarts the lettering at "A" (no pan).
    bool canvas_right_press_on_items(const QList<QGraphicsItem *> &items) override;
    // An image dropped on either canvas becomes the background, after the question when marks
    // would go (ViewManager::replace_background_from_image); the shown tab stays. False when the
    // user kept the current work.
    bool canvas_image_dropped(const QImage &image) override;
    // The same for an image file, decoded by the photo loader; a refusal is told in a box.
    bool canvas_image_file_dropped(const QString &path) override;

    // Set by the window itself, in creation order.
    QString default_font_family;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<UIBuilder> builder;
    ImageAdjustmentSettings image_adjustment_settings;
    ShortcutManager *shortcut_manager = nullptr; // owned
    WindowManager *window_manager = nullptr; // owned
    StatusIndicatorsWidget *status_indicators = nullptr;
    StatusProgressWidget *status_progress = nullptr;

    // Set by the interface build.
    QTabBar *tab_bar = nullptr;
    QStackedWidget *view_stack = nullptr;
    InteractiveGraphicsView *canvas_view = nullptr; // page 1, the annotation canvas
    PlanDrawerTab *plan_drawer_tab_widget = nullptr; // page 0
    ImageAdjustmentPanel *image_adj_panel = nullptr;
    AnnotatorTab *annotator_tab_widget = nullptr;
    NavigatorView *annotator_navigator_view = nullptr;
    LayerManagerWidget *annotator_layer_manager = nullptr;
    ToolsDockWidget *tools_dock = nullptr;
    PropertiesDockWidget *properties_dock = nullptr;
    QDockWidget *adjustment_dock = nullptr;
    QDockWidget *left_tab_dock = nullptr;
    QTabWidget *left_tabs_widget = nullptr;
    PropertiesManager *properties_manager = nullptr;
    ThemePalette current_theme_palette;

    // Set by the menu setup.
    ActionMap actions;
    QMenu *plan_edit_menu = nullptr;
    QMenu *ann_edit_menu = nullptr;
    QMenu *image_menu = nullptr;
    QAction *toggle_adjustment_action = nullptr;
    QAction *toggle_gestion_action = nullptr;
    QAction *plan_undo_action = nullptr;
    QAction *plan_redo_action = nullptr;
    QAction *undo_action = nullptr;
    QAction *redo_action = nullptr;
    QAction *delete_action = nullptr;
    QAction *copy_action = nullptr;
    QAction *paste_action = nullptr;
    QAction *paste_inplace_action = nullptr;
    QAction *group_action = nullptr;
    QAction *ungroup_action = nullptr;
    // The cheat sheet's entry with its fixed key, on both tabs.
    QAction *cheat_sheet_action = nullptr;

    // Set later by the UI manager and the view manager.
    NavigatorView *plan_navigator_view = nullptr;
    QPointer<QWidget> welcome_screen;

    // What the annotation tools use of the window (they are built with it as owner).
    QWidget *tool_owner_widget() override { return this; }
    // The context itself (the tools see its EditorContext face; the shell's own tools the whole).
    AppContext *tool_context() override { return context.get(); }
    QStatusBar *tool_status_bar() override { return statusBar(); }
    QGraphicsView *tool_canvas_view() override;
    int tool_shown_tab_index() override;
    // The layer panel's current layer, where pastes and new ZPSO boxes go.
    QString tool_active_layer_id() override;
    // The canvases offer their keys to the key dispatcher.
    bool canvas_offer_key(QKeyEvent *event) override { return _dispatch_key_event(event); }

    // What the editors use of the window beyond a tool owner's answers (main_window_editor.cpp).
    void editor_set_group_actions_enabled(bool can_group, bool can_ungroup) override;
    ImageAdjustmentSettings editor_image_adjustments() const override { return image_adjustment_settings; }
    void editor_enable_image_adjustments() override;
    // A WelcomeScreenWidget on the context, named and styled for the theme.
    QWidget *editor_make_welcome_screen(QWidget *viewport) override;
    QPointer<QWidget> &editor_welcome_screen() override { return welcome_screen; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The builder makes the interface and the actions the window holds.
    friend class UIBuilder;
    void _late_initialization();
    void _restore_geometry_and_state();
    void _save_geometry_and_state();
    // The close steps after the save question; each clean-up catches and logs its own failure.
    void _wait_for_export_worker();
    void _run_close_cleanups();
    // The key dispatcher's answer.
    bool _dispatch_key_event(QKeyEvent *event);
    bool _is_inside_window(QObject *object) const;
    QString _shortcut_text(const QString &action_id) const;
    void _set_action_key(QAction *action, const QString &action_id, bool with_key);
    // The status-bar widgets, fed by the title, the annotation selection and the canvas.
    void _add_status_widgets();
    int _annotation_selection_count() const;

    bool _closing = false;
};
