#pragma once

#include <memory>

class BaseTool;
class PlanDrawerTab;
class PlanRecord;

// Adds the new record to the plan through one undoable add on the tool's history (the plan
// history for every plan tool). A full scene refuses it inside the command, which reports it;
// errors of the command reach the caller.
void add_plan_record(BaseTool &tool, PlanDrawerTab *plan_tab, std::shared_ptr<PlanRecord> record);
