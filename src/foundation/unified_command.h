#pragma once

#include "foundation/command.h"
#include "foundation/tab_type.h"

#include <memory>
#include <utility>

// One entry of the shared history: a command it owns and the tab it came from.
class UnifiedCommand
{
public:
    UnifiedCommand(std::unique_ptr<Command> command, TabType tab_type)
        : command_(std::move(command))
        , tab_type_(tab_type)
    { }

    void execute() { command_->execute(); }
    void undo() { command_->undo(); }

    Command *command() const { return command_.get(); }
    TabType tab_type() const { return tab_type_; }

private:
    std::unique_ptr<Command> command_;
    TabType tab_type_;
};
