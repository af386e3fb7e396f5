/*
 * Builds a shape from a copy of the remembered JSON style. The fields proper to this shape (size,
 * line width, id, position) overwrite the copy, which ShapeModel::from_json then turns into a
 * record. If that conversion throws, the error is logged and no shape is added.
 */
#include "annotator/tools/create_shape_tool.h"

#include "annotator/annotator_styles.h"
#include "annotator/annotator_tab.h"
#include "foundation/logger.h"
#include "project/annotation_models.h"
#include "project/record.h"
#include "project/record_conversions.h"

#include <algorithm>
#include <exception>

CreateShapeTool::CreateShapeTool(ToolOwner *owner, std::optional<ToolServices> services)
    : ClickPlacementTool(owner, std::move(services))
{ }

void CreateShapeTool::place_at(const QPointF &scene_point)
{
    AnnotatorTab *tab = annotator_tab();
    ShapeStyle style = tab ? tab->get_last_shape_settings() : initial_shape_style();
    if (!style.is_object())
        style = initial_shape_style();
    // The size follows the background whatever the style remembers.
    const int a = adaptive_size();
    // An adaptive size of 30 gives a size of 60 and a line width of 3 (3.6 cut down). At 8 the
    // products are 16 and 0, so the minimums 20 and 2 apply.
    style["size"] = std::max(20, int(a * 2));
    style["line_width"] = std::max(2, int(a * 0.12));
    style["id"] = new_record_id().toStdString();
    style["position"] = record_conversion::point_json(scene_point);
    std::shared_ptr<ShapeModel> record;
    try {
        record = ShapeModel::from_json(style);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Création de la forme impossible : %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    add_record(std::move(record));
}
