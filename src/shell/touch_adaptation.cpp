/*
 * Sets up touch mode for the main window and then keeps the validation buttons in step with the
 * active tool. apply_touch_adaptations runs first and starts a timer; each tick calls
 * check_tool_for_validation_buttons, which polls the tool rather than waiting for a change.
 */
#include "shell/touch_adaptation.h"

#include "editor/tools/active_tool_source.h"
#include "editor/tools/tool_manager.h"
#include "shell/app_context.h"
#include "shell/tablet_ui_adapter.h"
#include "shell/touch_validation_buttons.h"
#include "shell/ui_main_window.h"

#include <QTabBar>
#include <QTimer>

TouchAdaptation::TouchAdaptation(MainWindow *window, PlanToolSource plan_tools)
    : QObject(window)
    , _window(window)
    , _plan_tools(std::move(plan_tools))
{ }

bool TouchAdaptation::apply_touch_adaptations()
{
    if (!_window)
        return false;
    touch_ui_adapter = new TabletUIAdapter(_window);
    // Without touch the adapter stays, switched off, while the buttons and the timer are not
    // created.
    if (!touch_ui_adapter->enable_touch_mode())
        return false;
    // Runs before the validation buttons exist, so this pass does not adapt them.
    touch_ui_adapter->adapt_all_widgets(_window);
    touch_validation_buttons = new TouchValidationButtons(_window);
    _tool_check_timer = new QTimer(this);
    _tool_check_timer->setInterval(TOOL_CHECK_INTERVAL_MS);
    connect(_tool_check_timer, &QTimer::timeout, this, &TouchAdaptation::check_tool_for_validation_buttons);
    _tool_check_timer->start();
    return true;
}

void TouchAdaptation::check_tool_for_validation_buttons()
{
    if (!touch_validation_buttons || !_window)
        return;
    ActiveToolSource *tools = nullptr;
    // The first tab asks the plan's source and does not fall back to the canvas tools when that
    // gives none.
    if (_window->tab_bar && _window->tab_bar->currentIndex() == 0)
        tools = _plan_tools ? _plan_tools() : nullptr;
    else if (_window->context)
        tools = _window->context->tool_manager.get();
    if (!tools) {
        touch_validation_buttons->hide_for_tool(nullptr);
        return;
    }
    // Reached on every tick, so show and hide are repeated for an unchanged tool.
    BaseTool *tool = tools->get_active_tool();
    if (TouchValidationButtons::_tool_needs_validation(tool))
        touch_validation_buttons->show_for_tool(tool);
    else
        touch_validation_buttons->hide_for_tool(tool);
}

#include "moc_touch_adaptation.cpp"
