/*
 * Refuses a null tab or record with a logged error and no history entry; otherwise wraps both in a
 * command that the given tool executes.
 */
#include "plan/tools/plan_record_add.h"

#include "editor/tools/base_tool.h"
#include "foundation/logger.h"
#include "plan/commands/add_plan_item_command.h"
#include "project/record.h"

void add_plan_record(BaseTool &tool, PlanDrawerTab *plan_tab, std::shared_ptr<PlanRecord> record)
{
    if (!plan_tab || !record) {
        logger().error(QStringLiteral("Ajout au plan impossible : aucun onglet de plan"));
        return;
    }
    tool.execute_command(std::make_unique<AddPlanItemCommand>(plan_tab, std::move(record)));
}
