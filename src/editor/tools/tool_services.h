#pragma once

class ProjectManager;
class QGraphicsScene;
class QGraphicsView;
class ToolOwner;
class UnifiedHistoryManager;
class UnifiedHistoryService;

// The references a tool works with, when its creator supplies them. Every field may stay
// null; the tool then resolves that reference from its owner at each use (BaseTool). The
// record refers to objects it does not own.
struct ToolServices
{
    ToolOwner *main_window = nullptr;
    QGraphicsScene *scene = nullptr;
    QGraphicsView *view = nullptr;
    UnifiedHistoryManager *history_manager = nullptr;
    UnifiedHistoryService *history_service = nullptr;
    ProjectManager *project_manager = nullptr;

    // A record filled from what the owner offers: its main window, plan scene, plan view,
    // history manager and its context's project manager; history_service stays null.
    static ToolServices from_owner(ToolOwner *owner);
};
