#include "plan/tools/create_plan_text_tool.h"

#include "annotator/tools/tool_owner.h"
#include "foundation/message_box_provider.h"
#include "plan/plan_drawer_tab.h"
#include "plan/tools/plan_record_add.h"
#include "project/plan_models.h"
#include "project/record.h"

#include <QMouseEvent>

CreatePlanTextTool::CreatePlanTextTool(PlanDrawerTab *owner, const ToolServices &services)
    : BaseTool(owner, services)
    , plan_tab_(owner)
{ }

void CreatePlanTextTool::on_release(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Taken before the question: the modal loop may move the view.
    const QPointF position = scene_pos(event);
    const std::optional<QString> answer = run_text_input({ owner()->tool_owner_widget(),
        QString::fromUtf8(DIALOG_TITLE), QString::fromUtf8(DIALOG_LABEL), QString::fromUtf8(DEFAULT_TEXT) });
    if (!answer || answer->isEmpty())
        return;
    auto record = std::make_shared<PlanTextModel>();
    record->id = new_record_id();
    record->x = position.x();
    record->y = position.y();
    record->text = *answer;
    add_plan_record(*this, plan_tab_, std::move(record));
}
