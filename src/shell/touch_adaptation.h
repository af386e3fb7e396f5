#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class ActiveToolSource;
class MainWindow;
class QTimer;
class TabletUIAdapter;
class TouchValidationButtons;

// The interface builder's touch adaptation of the main window: the tablet adapter over every
// widget, the floating validation buttons, and the 100 ms check that shows them for the active
// tool of the shown tab. The builder's setup does not run it; it is there for a touch mode.
class TouchAdaptation : public QObject
{
    Q_OBJECT

public:
    static constexpr int TOOL_CHECK_INTERVAL_MS = 100;

    // The plan tab's tool manager, or null while there is none.
    using PlanToolSource = std::function<ActiveToolSource *()>;

    // Owned by the window; the adaptation runs only when apply_touch_adaptations is called.
    TouchAdaptation(MainWindow *window, PlanToolSource plan_tools = {});

    // Makes the adapter; when it finds touch, adapts every widget of the window, makes the
    // validation buttons and starts the tool check. False when the adapter refused.
    bool apply_touch_adaptations();
    // The plan tab's active tool on tab 0, the annotation tool otherwise, decides whether the
    // validation buttons show.
    void check_tool_for_validation_buttons();

    TabletUIAdapter *touch_ui_adapter = nullptr;
    TouchValidationButtons *touch_validation_buttons = nullptr;
    QTimer *_tool_check_timer = nullptr;

private:
    QPointer<MainWindow> _window;
    PlanToolSource _plan_tools;
};
