#pragma once

#include <QString>

class EditorContext;
class QGraphicsScene;
class QGraphicsView;
class QStatusBar;
class QWidget;
class UnifiedHistoryManager;
class UnifiedHistoryService;

// What a tool may ask of the object that created it (the main window for the annotation
// tools, the plan tab for the plan tools). Each part an owner does not have answers null, and
// the tools then look further (see BaseTool's references). Owners outlive their tools.
class ToolOwner
{
public:
    virtual ~ToolOwner() = default;

    // The widget that parents the tools' dialogs and toasts. Never null.
    virtual QWidget *tool_owner_widget() = 0;
    // The application context; null for an owner without one.
    virtual EditorContext *tool_context() { return nullptr; }
    // The owner's own main window; a main window leaves it null and is its own.
    virtual ToolOwner *tool_main_window() { return nullptr; }
    // Where status texts go; only a main window has one.
    virtual QStatusBar *tool_status_bar() { return nullptr; }
    // The annotation canvas; only a main window has one.
    virtual QGraphicsView *tool_canvas_view() { return nullptr; }
    // The index of the tab shown; only a main window has tabs, the others answer -1.
    virtual int tool_shown_tab_index() { return -1; }
    // A plan-like owner's scene and view; the view may still be null while the owner builds.
    virtual QGraphicsScene *tool_plan_scene() { return nullptr; }
    virtual QGraphicsView *tool_plan_view() { return nullptr; }
    // A tab's own history entry points.
    virtual UnifiedHistoryService *tool_history_service() { return nullptr; }
    virtual UnifiedHistoryManager *tool_history_manager() { return nullptr; }
    // The layer current in the layer list, where new ZPSO boxes go; "default" while the owner
    // has no layer list or no row is current.
    virtual QString tool_active_layer_id() { return QStringLiteral("default"); }
};
