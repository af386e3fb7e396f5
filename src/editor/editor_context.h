#pragma once

#include "foundation/history_context.h"
#include "foundation/qt_safety.h"

#include <QGraphicsPixmapItem>
#include <QSizeF>
#include <QString>

class AnnotatorActionHandler;
class AnnotatorTab;
class AppSettingsManager;
class ClipboardService;
class EditorWindow;
class LayerService;
class PlanClipboardTarget;
class ProbeResultsService;
class ProjectManager;
class QGraphicsScene;
class QWidget;
class ToastManager;
class ToolManager;
class TransformService;
class UnifiedHistoryManager;
class UnifiedHistoryService;
class ViewManager;

// What the editors (annotation, plan, panels) use of the application around them: the services
// made once per window, the annotation tab and the window. The application context implements
// it; code below the shell takes an EditorContext, never the context itself, so the editors can
// be read, built and tested without the shell.
//
// The services answer for the context's whole life (the history, the project and the scene
// never change). In a context without a main window the window-bound answers are null; they may
// also be null while the window is still being built, so read them at each use, never cache
// them. Interface thread only.
class EditorContext : public HistoryContext
{
public:
    // The open project's records; never null.
    virtual ProjectManager *editor_project_manager() = 0;
    // The annotation scene.
    virtual QGraphicsScene *editor_scene() = 0;
    virtual LayerService *editor_layer_service() = 0;
    virtual AppSettingsManager *editor_settings() = 0;
    // "dark" or "light".
    virtual QString editor_theme() const = 0;
    // The process-wide toast manager.
    virtual ToastManager &editor_toasts() = 0;
    // The one history of both tabs, and each tab's entry point into it.
    virtual UnifiedHistoryManager *editor_history_manager() = 0;
    virtual UnifiedHistoryService *editor_annotation_history() = 0;
    virtual UnifiedHistoryService *editor_plan_history() = 0;
    virtual ViewManager *editor_view_manager() = 0;
    // The annotation tools; null without a main window.
    virtual ToolManager *editor_tool_manager() = 0;
    virtual ClipboardService *editor_clipboard_service() = 0;
    virtual TransformService *editor_transform_service() = 0;
    virtual ProbeResultsService *editor_probe_results_service() = 0;
    virtual AnnotatorActionHandler *editor_annotator_actions() = 0;
    // The main window; null without one.
    virtual EditorWindow *editor_window() = 0;
    // The window's annotation tab; null without a window or before the tab is built.
    virtual AnnotatorTab *editor_annotator_tab() = 0;
    // The plan tab's side of copy and paste; null without a plan tab.
    virtual PlanClipboardTarget *editor_plan_clipboard() = 0;
    // The plan changed: the picture laid under the photo is out of date. Does nothing without
    // the part that lays it.
    virtual void editor_mark_plan_overlay_dirty() = 0;

    // The window as the parent of the editors' dialogs, progress boxes and toasts; null
    // without a window.
    QWidget *editor_window_widget();
    // What the photo spans in the annotation scene; empty without a photo shown there.
    QSizeF photo_size() const;

    // The pictures the view manager lays in the annotation scene (the photo at the bottom, the
    // plan just above it); only the view manager sets them, everyone else reads them.
    GraphicsItemPointer<QGraphicsPixmapItem> background_image_item;
    GraphicsItemPointer<QGraphicsPixmapItem> plan_overlay_item;
};
