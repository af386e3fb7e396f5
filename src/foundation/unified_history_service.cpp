/*
 * Forwards each history call to the manager and adds only a tab to the commands it records. Undo
 * and redo pass no tab, so the default one does not limit what they act on.
 */
#include "foundation/unified_history_service.h"

#include "foundation/unified_history_manager.h"

#include <utility>

UnifiedHistoryService::UnifiedHistoryService(UnifiedHistoryManager &manager, TabType default_tab)
    : manager_(manager)
    , default_tab_(default_tab)
{ }

void UnifiedHistoryService::execute(std::unique_ptr<Command> command, std::optional<TabType> tab)
{
    // Ownership of the command moves on here; the service keeps nothing of it.
    manager_.execute(std::move(command), tab.value_or(default_tab_));
}

std::optional<TabType> UnifiedHistoryService::undo()
{
    return manager_.undo();
}

std::optional<TabType> UnifiedHistoryService::redo()
{
    return manager_.redo();
}

void UnifiedHistoryService::clear()
{
    manager_.clear();
}

bool UnifiedHistoryService::can_undo() const
{
    return manager_.can_undo();
}

bool UnifiedHistoryService::can_redo() const
{
    return manager_.can_redo();
}
