#pragma once

#include <QString>

#include <functional>

class AnnotatorTab;
class ClipboardService;
class EditorContext;
class EditorWindow;
class LayerService;
class ProbeResultsService;
class ProjectManager;
class QGraphicsItem;
class QGraphicsScene;
class TransformService;
class UnifiedHistoryService;

// The menu actions of the annotation tab that are not the tab's own: copy and paste, duplicate,
// depth, deselect all, rename, the whole-image turns and mirrors, and the asbestos results.
// Some forward to a service; the others run one command through the annotation history.
// Interface thread only.
class AnnotatorActionHandler
{
public:
    static constexpr double DUPLICATE_OFFSET = 20.0;
    // The panel of the renamed object is shown first; its field takes the focus this much later.
    static constexpr int RENAME_FOCUS_DELAY_MS = 50;

    // Takes the services from the context, which makes the handler after them.
    explicit AnnotatorActionHandler(EditorContext *context);

    void copy_selection();
    void paste_selection(bool in_place = false);
    // Copies of the selected objects, 20 units to the right with the offset, one history entry.
    void duplicate_selection(bool with_offset = false);
    void bring_to_front();
    void send_to_back();
    void deselect_all();
    // Shows the one selected object's panel and puts the focus in its name field.
    void rename_selected();
    void rotate_project(double angle);
    void flip_project(const QString &mode);
    void update_amiante_results();

    // The panel field the rename focuses for the item: "content_edit" (texts), "number_edit"
    // (samples and probes), "text_edit" (ZPSO boxes); empty for other objects.
    static QString rename_field_for(const QGraphicsItem *item);

    // Puts the focus into the shown panel's field of that name and selects its text, when the
    // field is visible. The default looks the field up by object name in the page the
    // annotation tab's handler reads as shown; tests and the properties manager may install
    // their own.
    std::function<void(const QString &field_name)> focus_panel_field;

private:
    void change_z_order(bool to_front);
    void emit_selection_changed();
    void focus_field_in_properties_dock(const QString &field_name);

    // Where the toasts go and the rename's delayed focus lives: the main window, or none.
    QWidget *window_widget() const;
    // The window's annotation tab, or null.
    AnnotatorTab *annotator_tab() const;

    EditorContext *context_;
    EditorWindow *window_;
    ProjectManager *project_manager_;
    LayerService *layer_service_;
    QGraphicsScene *scene_;
    UnifiedHistoryService *history_;
    ClipboardService *clipboard_service_;
    TransformService *transform_service_;
    ProbeResultsService *probe_results_service_;
};
