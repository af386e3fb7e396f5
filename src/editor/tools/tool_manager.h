#pragma once

#include "editor/tools/active_tool_source.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BaseTool;
class ToolOwner;

// The tools of the annotation tab (annotator_tool_recipes) in a fixed table, with exactly one of
// them active from the first activation on. Tools are built once, with the main window as owner, and live
// as long as the manager. Every switch, whoever asked for it (palette, key, menu, a tool that
// hands over), is announced by tool_activated, so the palette and the properties panel follow
// from one place. Interface thread only.
class ToolManager : public QObject, public ActiveToolSource
{
    Q_OBJECT

public:
    // One row of the tool table: the id and how its tool is built.
    struct ToolEntry
    {
        QString id;
        std::unique_ptr<BaseTool> tool;
    };
    using ToolFactory = std::function<std::unique_ptr<BaseTool>(ToolOwner *)>;
    struct ToolRecipe
    {
        const char *id;
        ToolFactory make;
    };
    // `main_window` owns the tools and gives them the canvas and the status bar; it outlives the
    // manager. `recipes` is the table (the annotation tab's: annotator_tool_recipes()).
    ToolManager(ToolOwner *main_window, const std::vector<ToolRecipe> &recipes);
    ~ToolManager() override;
    ToolManager(const ToolManager &) = delete;
    ToolManager &operator=(const ToolManager &) = delete;

    BaseTool *get_active_tool() const override { return active_tool_; }
    // The id of the active tool (first match in table order), or nullopt.
    std::optional<QString> get_active_tool_id() const;
    // Finishes and deactivates the active tool, then activates the tool of the id, sets the
    // canvas cursor and the status text of the id and announces the switch. An unknown id, or
    // the active tool's own, has no effect. Errors of the tools reach the caller. May be
    // re-entered from a tool's activate.
    void activate_tool(const QString &tool_id);
    // The active tool starts afresh, staying the active one and unannounced: a held gesture is
    // cancelled and a drawing in progress dropped without becoming an object (never finished).
    // While the plan tab shows the tool is only deactivated, as leaving the tab leaves it.
    void restart_active_tool();

    // The tool of the id, or null.
    BaseTool *tool(const QString &tool_id) const;
    const std::vector<ToolEntry> &tools() const { return tools_; }

signals:
    // The tool now active, once its activation is complete. A tool whose activation hands over
    // to another (the ZPSO tool) is not announced: only the tool it handed over to is.
    void tool_activated(const QString &tool_id);

private:
    void apply_cursor_and_status(const QString &tool_id);
    void keep_canvas_tracking();

    ToolOwner *main_window_;
    std::vector<ToolEntry> tools_;
    BaseTool *active_tool_ = nullptr;
};
