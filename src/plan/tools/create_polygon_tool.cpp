/*
 * The base class does the drawing; this code fills in its options and gives it an executor that
 * sends the finished record to add_plan_record.
 */
#include "plan/tools/create_polygon_tool.h"

#include "foundation/logger.h"
#include "plan/plan_drawer_tab.h"
#include "plan/tools/plan_record_add.h"
#include "project/record.h"

namespace {

BasePolygonTool::Options plan_polygon_options(const RecordSchema *model_class,
    std::optional<BasePolygonTool::NamePrompt> prompt, BasePolygonTool::ModelBuilder model_builder, int min_vertices,
    const ToolServices &services)
{
    BasePolygonTool::Options options;
    options.model_class = model_class;
    options.prompt = std::move(prompt);
    options.model_builder = std::move(model_builder);
    options.min_vertices = min_vertices;
    options.services = services;
    // The tool arrives as an argument and nothing is captured, because these options are made
    // before the tool itself is constructed.
    options.command_executor = [](BasePolygonTool &tool, const std::shared_ptr<Record> &record) {
        // A null record or one of another kind gives null here and is logged, not added.
        auto plan_record = std::dynamic_pointer_cast<PlanRecord>(record);
        if (!plan_record) {
            logger().error(QStringLiteral("Polygone non ajouté : ce n'est pas un objet du plan"));
            return;
        }
        // The cast holds because only the CreatePolygonTool constructor makes these options.
        add_plan_record(tool, static_cast<CreatePolygonTool &>(tool).plan_tab(), std::move(plan_record));
    };
    return options;
}

} // namespace

CreatePolygonTool::CreatePolygonTool(PlanDrawerTab *owner, const RecordSchema *model_class,
    std::optional<NamePrompt> prompt, ModelBuilder model_builder, int min_vertices, const ToolServices &services)
    : BasePolygonTool(owner, plan_polygon_options(model_class, std::move(prompt), std::move(model_builder),
                                 min_vertices, services))
    , plan_tab_(owner)
{ }
