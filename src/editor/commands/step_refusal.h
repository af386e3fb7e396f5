#pragma once

#include <QString>

// How a command of either tab declines a step. Interface thread only.
namespace item_commands {

// Ends a step whose records are not where the history left them (some gone, or already back):
// logs which command and why, then throws CommandRefused, so nothing is changed and the
// history keeps its entries as they are rather than acting on the records still there.
[[noreturn]] void refuse_out_of_step(const QString &command_name, const QString &reason);

} // namespace item_commands
