#include "plan/tools/plan_record_add.h"

#include "annotator/tools/base_tool.h"
#include "foundation/command.h"
#include "foundation/logger.h"
#include "plan/items/plan_item_factory.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "project/record.h"

#include <QGraphicsScene>

#include <algorithm>

namespace plan_record_add_detail {

// Stands in for the plan's add command until it joins: list entry and item, by id.
class InterimAddPlanItem : public Command
{
public:
    InterimAddPlanItem(PlanDrawerTab *tab, std::shared_ptr<PlanRecord> record)
        : tab_(tab)
        , record_(std::move(record))
    { }
    void execute() override
    {
        tab_->project_items().push_back(record_);
        if (QGraphicsItem *item = create_plan_item(record_))
            tab_->plan_scene->addItem(item);
        tab_->mark_as_unsaved();
    }
    void undo() override
    {
        auto &items = tab_->project_items();
        const QString id = plan_record_id(*record_);
        const auto found = std::find_if(
            items.begin(), items.end(), [&](const auto &entry) { return entry && plan_record_id(*entry) == id; });
        if (found != items.end())
            items.erase(found);
        if (QGraphicsItem *item = find_plan_item(tab_->plan_scene, id)) {
            tab_->plan_scene->removeItem(item);
            delete item;
        }
        tab_->mark_as_unsaved();
    }

private:
    PlanDrawerTab *tab_;
    std::shared_ptr<PlanRecord> record_;
};

} // namespace plan_record_add_detail

void add_plan_record(BaseTool &tool, PlanDrawerTab *plan_tab, std::shared_ptr<PlanRecord> record)
{
    if (!plan_tab || !record) {
        logger().error(QStringLiteral("Ajout au plan impossible : aucun onglet de plan"));
        return;
    }
    tool.execute_command(std::make_unique<plan_record_add_detail::InterimAddPlanItem>(plan_tab, std::move(record)));
}
