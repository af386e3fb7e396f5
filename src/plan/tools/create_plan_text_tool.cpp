/*
 * A left release asks for the text in a modal dialog, builds a record from the answer and the
 * release position, and passes it to add_plan_record. Size and colour come from the values
 * NextObjectValues remembers, merged in by build_new_object.
 */
#include "plan/tools/create_plan_text_tool.h"

#include "editor/tools/tool_owner.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "plan/plan_drawer_tab.h"
#include "plan/tools/plan_record_add.h"
#include "project/plan_models.h"
#include "project/record.h"

#include <QMouseEvent>

#include <exception>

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
    // No value and an empty string both end here; a text of spaces alone passes this test.
    if (!answer || answer->isEmpty())
        return;
    std::shared_ptr<PlanRecord> record;
    // A failed build is logged and ends the release, so the exception does not leave the event
    // handler.
    try {
        record = build_new_object(Json { { "id", new_record_id().toStdString() }, { "x", position.x() },
            { "y", position.y() }, { "text", answer->toStdString() } });
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Création du texte du plan impossible : %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    add_plan_record(*this, plan_tab_, std::move(record));
}

const RecordSchema *CreatePlanTextTool::next_object_schema() const
{
    return &PlanTextModel::record_schema();
}

// There is no text among these fields: next_object and remember build without one, and a release
// supplies it.
Json CreatePlanTextTool::next_object_fields() const
{
    return Json { { "id", "next" }, { "x", 0.0 }, { "y", 0.0 } };
}
