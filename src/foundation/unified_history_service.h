#pragma once

#include "foundation/command.h"
#include "foundation/tab_type.h"

#include <memory>
#include <optional>

class UnifiedHistoryManager;

// A tab's entry point to the shared history: every entry recorded through it carries the
// service's tab, whichever tab is shown.
class UnifiedHistoryService
{
public:
    // The manager is not owned and must outlive the service.
    UnifiedHistoryService(UnifiedHistoryManager &manager, TabType default_tab);

    // As UnifiedHistoryManager::execute, with the service's tab unless one is given.
    void execute(std::unique_ptr<Command> command, std::optional<TabType> tab = std::nullopt);
    // The tab of the entry undone (applied again), as the manager answers: the caller
    // switches to it; none when nothing was applied.
    std::optional<TabType> undo();
    std::optional<TabType> redo();
    void clear();
    bool can_undo() const;
    bool can_redo() const;

    UnifiedHistoryManager &manager() const { return manager_; }
    TabType default_tab() const { return default_tab_; }

private:
    UnifiedHistoryManager &manager_;
    TabType default_tab_;
};
