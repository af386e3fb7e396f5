#pragma once

#include "editor/tools/active_tool_source.h"
#include "editor/tools/tool_services.h"
#include "foundation/json.h"

#include <QString>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BaseTool;
class PlanDrawerTab;
class PlanRecord;
class RecordSchema;

// What a furniture tool places by default; the furniture panel shows it while the tool is
// active with nothing selected.
struct FurnitureToolDefaults
{
    QString symbol_type;
    double default_width = 0.0;
    double default_height = 0.0;
};

// The thirteen tools of the plan tab in a fixed table, exactly one of them active from the
// tab's first activation on. The tools share one services record and have the tab as owner;
// they live as long as the manager. Interface thread only.
class PlanToolManager : public ActiveToolSource
{
public:
    struct ToolRecipe;
    // Builds the tool of a row, given its owner, the shared services and the row's arguments.
    using ToolFactory
        = std::function<std::unique_ptr<BaseTool>(PlanDrawerTab *, const ToolServices &, const ToolRecipe &)>;
    // One row of the tool table: the id, the canvas cursor, the factory and its arguments.
    struct ToolRecipe
    {
        const char *id;
        Qt::CursorShape cursor;
        ToolFactory make;
        // The record the two-point and opening tools create.
        const RecordSchema *record_class = nullptr;
        // The symbol and size of a furniture tool; no symbol for the other tools.
        const char *symbol_type = nullptr;
        double default_width = 0.0;
        double default_height = 0.0;
    };
    // The plan's rows, in palette order.
    static const std::vector<ToolRecipe> &tool_recipes();

    static constexpr const char *ABANDON_TITLE = "Annuler le dessin en cours\u00a0?";
    static constexpr const char *ABANDON_TEXT = "Le dessin en cours sera perdu. Voulez-vous continuer\u00a0?";

    // `plan_tab` owns the manager; its scene and histories exist, its view may not yet.
    explicit PlanToolManager(PlanDrawerTab *plan_tab);
    // A manager over another table (tests).
    PlanToolManager(PlanDrawerTab *plan_tab, const std::vector<ToolRecipe> &recipes);
    ~PlanToolManager() override;
    PlanToolManager(const PlanToolManager &) = delete;
    PlanToolManager &operator=(const PlanToolManager &) = delete;

    BaseTool *get_active_tool() const override { return _active_tool; }
    // The id of the row whose tool is the active one, or nullopt.
    std::optional<QString> get_active_tool_id() const;
    // Makes the tool of the id the active one: the current tool is deactivated (its drawing
    // dropped, never finished; a drawing in progress only after the user agrees, else the
    // current tool stays and its palette button is checked again), then the new tool is
    // activated and the cursor of its row set. An unknown id or the active tool's own id
    // changes nothing. Errors of the tools reach the caller.
    void activate_tool(const QString &tool_id);

    // Whether the active tool holds a drawing in progress (BaseTool::has_drawing_in_progress).
    bool has_drawing_in_progress() const;
    // The active tool starts afresh, staying the active one: a held gesture is cancelled and
    // a drawing in progress dropped without becoming an object. While the plan is hidden the
    // tool is only deactivated, as leaving the plan leaves it.
    void restart_active_tool();
    // The next object of the active tool, as its panel shows it; null for a tool without one.
    std::shared_ptr<PlanRecord> next_object() const;
    // Remembers the changes for the active tool's next objects; false for a tool without them
    // or values the record refuses.
    bool remember_for_next_object(const Json &changes);

    // The tool of the id, or null.
    BaseTool *tool(const QString &tool_id) const;
    // The defaults of the furniture tool of the id; nullopt for any other id.
    std::optional<FurnitureToolDefaults> furniture_defaults(const QString &tool_id) const;
    // The cursor of the id's row; the arrow for an unknown id.
    Qt::CursorShape cursor_of(const QString &tool_id) const;
    // The record every tool was given.
    const ToolServices &services() const { return _services; }

    PlanDrawerTab *plan_tab;

private:
    struct Entry
    {
        QString id;
        const ToolRecipe *recipe;
        std::unique_ptr<BaseTool> tool;
    };
    const Entry *entry(const QString &tool_id) const;
    bool user_keeps_drawing();
    void check_palette_button(const QString &tool_id);
    void apply_cursor(const QString &tool_id);
    void keep_view_tracking();

    ToolServices _services;
    std::vector<ToolRecipe> _recipes;
    std::vector<Entry> _tools;
    BaseTool *_active_tool = nullptr;
};
