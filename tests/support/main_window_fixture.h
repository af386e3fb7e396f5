#pragma once

#include "foundation/command.h"
#include "foundation/message_box_provider.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"

#include <memory>

// A main window whose boxes are answered by the test, with short names for its services.
struct MainWindowFixture
{
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope { boxes };
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    AppContext &context = *window->context;
    ProjectManager &pm = *context.project_manager;
    ProjectSignals &signals_ = *pm.project_signals;
};

// A history entry whose effect is plain to see: execute adds one, undo takes it back.
class CounterCommand : public Command
{
public:
    explicit CounterCommand(int &value)
        : value_(value)
    { }
    void execute() override { ++value_; }
    void undo() override { --value_; }

private:
    int &value_;
};
