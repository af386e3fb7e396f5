/*
 * Builds one tool per row of a recipe table when the manager is made, then switches between them
 * by id. A switch first asks about a drawing in progress, deactivates the former tool, activates
 * the next one, and sets pointer tracking and the cursor. The tools share one set of services
 * filled from the tab, so the tab's scene and history must exist before the manager does. Values
 * meant for the next drawn object pass through to the active tool if it can hold them.
 */
#include "plan/plan_tool_manager.h"

#include "editor/canvas_view.h"
#include "editor/editor_context.h"
#include "editor/tools/base_tool.h"
#include "foundation/message_boxes.h"
#include "plan/plan_drawer_tab.h"
#include "plan/tools/create_line_based_tool.h"
#include "plan/tools/create_plan_text_tool.h"
#include "plan/tools/create_room_tool.h"
#include "plan/tools/next_object_values.h"
#include "plan/tools/place_furniture_tool.h"
#include "plan/tools/place_opening_tool.h"
#include "plan/tools/plan_edit_tool.h"
#include "plan/tools/plan_wall_tool.h"
#include "project/plan_models.h"
#include "project/project_manager.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGraphicsView>

namespace {

// The row's schema tells the tool which record to make, so the factory itself names no kind.
std::unique_ptr<BaseTool> make_plan_line_tool(
    PlanDrawerTab *owner, const ToolServices &services, const PlanToolManager::ToolRecipe &recipe)
{
    return std::make_unique<CreateLineBasedTool>(owner, services, recipe.record_class);
}

// A dimension line measures walls: its ends snap as the walls' own did.
std::unique_ptr<BaseTool> make_plan_dimension_tool(
    PlanDrawerTab *owner, const ToolServices &services, const PlanToolManager::ToolRecipe &recipe)
{
    return std::make_unique<CreateLineBasedTool>(
        owner, services, recipe.record_class, CreateLineBasedTool::Ends::AsWalls);
}

// Serves both doors and windows; only the schema in the row differs.
std::unique_ptr<BaseTool> make_plan_opening_tool(
    PlanDrawerTab *owner, const ToolServices &services, const PlanToolManager::ToolRecipe &recipe)
{
    return std::make_unique<PlaceOpeningTool>(owner, services, recipe.record_class);
}

// The row supplies symbol and size: tool_toilet gives "wc" at 30 by 50 plan units, which is 0.6 m
// by 1 m at 50 units to the metre.
std::unique_ptr<BaseTool> make_plan_furniture_tool(
    PlanDrawerTab *owner, const ToolServices &services, const PlanToolManager::ToolRecipe &recipe)
{
    return std::make_unique<PlaceFurnitureTool>(owner, services, QString::fromLatin1(recipe.symbol_type),
        recipe.default_width, recipe.default_height);
}

std::unique_ptr<BaseTool> make_plan_text_tool(
    PlanDrawerTab *owner, const ToolServices &services, const PlanToolManager::ToolRecipe &)
{
    return std::make_unique<CreatePlanTextTool>(owner, services);
}

std::unique_ptr<BaseTool> make_plan_room_tool(
    PlanDrawerTab *owner, const ToolServices &services, const PlanToolManager::ToolRecipe &)
{
    return std::make_unique<CreateRoomTool>(owner, services);
}

std::unique_ptr<BaseTool> make_wall_tool(
    PlanDrawerTab *owner, const ToolServices &services, const PlanToolManager::ToolRecipe &)
{
    return std::make_unique<CreateWallTool>(owner, services);
}

std::unique_ptr<BaseTool> make_plan_edit_tool(
    PlanDrawerTab *owner, const ToolServices &services, const PlanToolManager::ToolRecipe &)
{
    return std::make_unique<PlanEditTool>(owner, services);
}

// The annotation canvas shows while the main window's tab bar is on the annotation tab.
constexpr int ANNOTATION_TAB_INDEX = 1;

} // namespace

const std::vector<PlanToolManager::ToolRecipe> &PlanToolManager::tool_recipes()
{
    // One row per tool, in palette order; a tool joins by replacing its factory, which gets
    // the row's arguments. Sizes in plan units.
    static const std::vector<ToolRecipe> recipes {
        { "tool_edit", Qt::ArrowCursor, make_plan_edit_tool },
        { "tool_wall", Qt::CrossCursor, make_wall_tool },
        { "tool_stairs", Qt::CrossCursor, make_plan_line_tool, &StairsModel::record_schema() },
        { "tool_door", Qt::PointingHandCursor, make_plan_opening_tool, &DoorModel::record_schema() },
        { "tool_window", Qt::PointingHandCursor, make_plan_opening_tool, &WindowModel::record_schema() },
        { "tool_toilet", Qt::PointingHandCursor, make_plan_furniture_tool, nullptr, "wc", 30.0, 50.0 },
        { "tool_sink", Qt::PointingHandCursor, make_plan_furniture_tool, nullptr, "sink", 50.0, 50.0 },
        { "tool_bathtub", Qt::PointingHandCursor, make_plan_furniture_tool, nullptr, "bathtub", 50.0, 50.0 },
        { "tool_shower", Qt::PointingHandCursor, make_plan_furniture_tool, nullptr, "shower", 50.0, 50.0 },
        { "tool_kitchen_sink", Qt::PointingHandCursor, make_plan_furniture_tool, nullptr, "kitchen_sink", 50.0, 50.0 },
        { "tool_plan_text", Qt::CrossCursor, make_plan_text_tool },
        { "tool_dimension", Qt::CrossCursor, make_plan_dimension_tool, &DimensionLineModel::record_schema() },
        { "tool_room", Qt::CrossCursor, make_plan_room_tool },
    };
    return recipes;
}

PlanToolManager::PlanToolManager(PlanDrawerTab *tab)
    : PlanToolManager(tab, tool_recipes())
{ }

PlanToolManager::PlanToolManager(PlanDrawerTab *tab, const std::vector<ToolRecipe> &recipes)
    : plan_tab(tab)
    , _recipes(recipes)
{
    // The view stays empty: the tab makes its plan view after the manager, and the tools then
    // find it through their owner.
    _services.main_window = plan_tab->tool_main_window();
    // These are read once, here: a scene or history the tab sets later would not reach the
    // services.
    _services.scene = plan_tab->plan_scene;
    _services.history_manager = plan_tab->history_manager;
    _services.history_service = plan_tab->history_service;
    if (EditorContext *context = plan_tab->context)
        _services.project_manager = context->editor_project_manager();
    _tools.reserve(_recipes.size());
    // Each entry points at its row in _recipes, so that table must not change while the manager
    // lives.
    for (const ToolRecipe &recipe : _recipes)
        _tools.push_back({ QString::fromLatin1(recipe.id), &recipe, recipe.make(plan_tab, _services, recipe) });
}

PlanToolManager::~PlanToolManager() = default;

// A linear search over the palette's few rows; null for an unknown id, which the callers turn into
// a null tool, an arrow cursor or no defaults.
const PlanToolManager::Entry *PlanToolManager::entry(const QString &tool_id) const
{
    for (const Entry &row : _tools) {
        if (row.id == tool_id)
            return &row;
    }
    return nullptr;
}

BaseTool *PlanToolManager::tool(const QString &tool_id) const
{
    const Entry *row = entry(tool_id);
    return row ? row->tool.get() : nullptr;
}

// The id is found by comparing tool pointers. There is none until a first tool has been activated.
std::optional<QString> PlanToolManager::get_active_tool_id() const
{
    if (!_active_tool)
        return std::nullopt;
    for (const Entry &row : _tools) {
        if (row.tool.get() == _active_tool)
            return row.id;
    }
    return std::nullopt;
}

std::optional<FurnitureToolDefaults> PlanToolManager::furniture_defaults(const QString &tool_id) const
{
    const Entry *row = entry(tool_id);
    // A symbol is what marks a row as furniture: tool_sink gives "sink", 50 by 50, while tool_door
    // has no symbol and gives nothing.
    if (!row || !row->recipe->symbol_type)
        return std::nullopt;
    return FurnitureToolDefaults { QString::fromLatin1(row->recipe->symbol_type), row->recipe->default_width,
        row->recipe->default_height };
}

Qt::CursorShape PlanToolManager::cursor_of(const QString &tool_id) const
{
    const Entry *row = entry(tool_id);
    return row ? row->recipe->cursor : Qt::ArrowCursor;
}

void PlanToolManager::activate_tool(const QString &tool_id)
{
    // An id outside the table leaves the current tool active: one tool is active at all times.
    BaseTool *next = tool(tool_id);
    // Choosing the active tool again neither restarts it nor asks about its drawing.
    if (!next || next == _active_tool)
        return;
    if (BaseTool *previous = _active_tool) {
        // The question comes before anything changes, so a refusal leaves the former tool active
        // with its drawing intact.
        if (user_keeps_drawing()) {
            // The exclusive palette has already moved its check to the refused button.
            if (const std::optional<QString> kept = get_active_tool_id())
                check_palette_button(*kept);
            return;
        }
        // Never finalize_drawing: switching drops a room outline, and only the segment being
        // drawn of a wall chain.
        previous->deactivate();
    }
    // Set before activate(), which may itself switch to another tool; setting it afterwards would
    // overwrite that choice, and the check below could not detect it.
    _active_tool = next;
    next->activate();
    keep_view_tracking();
    // An activation that switched on to another tool has set that tool's cursor.
    if (_active_tool == next)
        apply_cursor(tool_id);
}

bool PlanToolManager::has_drawing_in_progress() const
{
    return _active_tool && _active_tool->has_drawing_in_progress();
}

// Starts the same tool afresh without asking the user, unlike activate_tool. The held gesture is
// cancelled while the tool is still active, then the tool is deactivated.
void PlanToolManager::restart_active_tool()
{
    if (!_active_tool)
        return;
    _active_tool->cancel_held_gesture();
    _active_tool->deactivate();
    // The annotation tab keeps the plan tool inactive; entering the plan activates it.
    if (!plan_tab->plan_is_shown())
        return;
    _active_tool->activate();
    keep_view_tracking();
    // The id is looked up again because the activation may have moved on to another tool.
    if (const std::optional<QString> id = get_active_tool_id())
        apply_cursor(*id);
}

std::shared_ptr<PlanRecord> PlanToolManager::next_object() const
{
    // The cast gives null both without an active tool and for a tool that keeps no such values, so
    // one test covers both.
    const auto *values = dynamic_cast<const NextObjectValues *>(_active_tool);
    return values ? values->next_object() : nullptr;
}

// True only when the active tool took the values; the colour chooser announces a change on that
// result alone.
bool PlanToolManager::remember_for_next_object(const Json &changes)
{
    auto *values = dynamic_cast<NextObjectValues *>(_active_tool);
    return values && values->remember(changes);
}

// True means the switch must stop. Without a drawing in progress no question appears; a yes to
// abandoning gives false.
bool PlanToolManager::user_keeps_drawing()
{
    if (!has_drawing_in_progress())
        return false;
    ToolOwner *window = plan_tab->tool_main_window();
    QWidget *parent = window ? window->tool_owner_widget() : plan_tab;
    return !ask_yes_no(parent, QString::fromUtf8(ABANDON_TITLE), QString::fromUtf8(ABANDON_TEXT), QStringLiteral("no"));
}

void PlanToolManager::check_palette_button(const QString &tool_id)
{
    if (!plan_tab->tool_button_group)
        return;
    for (QAbstractButton *button : plan_tab->tool_button_group->buttons()) {
        if (button->property("tool_id").toString() == tool_id) {
            // Checking a button from code emits toggled but not clicked, so a slot wired to clicks
            // does not run again.
            button->setChecked(true);
            return;
        }
    }
}

void PlanToolManager::apply_cursor(const QString &tool_id)
{
    ToolOwner *window = plan_tab->tool_main_window();
    QGraphicsView *target = nullptr;
    // The cursor belongs on the view the user sees: the canvas on the annotation tab, otherwise
    // the plan view, also when there is no window. Either may be null, for instance before the tab
    // has made its plan view.
    if (window && window->tool_shown_tab_index() == ANNOTATION_TAB_INDEX)
        target = window->tool_canvas_view();
    else
        target = plan_tab->plan_view;
    if (target)
        target->setCursor(cursor_of(tool_id));
}

void PlanToolManager::keep_view_tracking()
{
    // Door and window previews follow the hovering pointer whatever a former tool did.
    QGraphicsView *view = plan_tab->plan_view;
    if (!view)
        return;
    view->setMouseTracking(true);
    // Mouse moves reach a graphics view through its viewport, which has its own tracking flag;
    // without it they arrive only while a button is held.
    view->viewport()->setMouseTracking(true);
}
