/*
 * Turns a refused step into a warning that names the command and an exception carrying the reason
 * alone.
 */
#include "editor/commands/step_refusal.h"

#include "foundation/command.h"
#include "foundation/logger.h"

namespace item_commands {

void refuse_out_of_step(const QString &command_name, const QString &reason)
{
    logger().warning(QStringLiteral("%1 : étape refusée, %2").arg(command_name, reason));
    throw CommandRefused(reason);
}

} // namespace item_commands
