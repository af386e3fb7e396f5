#include "plan/tools/place_furniture_tool.h"

#include "plan/plan_drawer_tab.h"
#include "plan/tools/furniture_size_source.h"
#include "plan/tools/plan_record_add.h"
#include "project/plan_models.h"
#include "project/record.h"

#include <QMouseEvent>

PlaceFurnitureTool::PlaceFurnitureTool(PlanDrawerTab *owner, const ToolServices &services,
    const QString &symbol, double width, double height)
    : BaseTool(owner, services)
    , symbol_type(symbol)
    , default_width(width)
    , default_height(height)
    , plan_tab_(owner)
{ }

QWidget *PlaceFurnitureTool::find_furniture_panel()
{
    if (!plan_tab_ || !plan_tab_->furniture_panel_source)
        return nullptr;
    return plan_tab_->furniture_panel_source();
}

QWidget *PlaceFurnitureTool::furniture_panel()
{
    if (!furniture_panel_)
        furniture_panel_ = find_furniture_panel();
    return furniture_panel_.data();
}

QSizeF PlaceFurnitureTool::symbol_size()
{
    if (const auto *panel = dynamic_cast<const FurnitureSizeSource *>(furniture_panel()))
        return { panel->furniture_width(), panel->furniture_height() };
    return { default_width, default_height };
}

void PlaceFurnitureTool::on_press(QMouseEvent *)
{
    double_clicks_.on_press();
}

void PlaceFurnitureTool::on_double_click(QMouseEvent *)
{
    double_clicks_.on_double_click();
}

void PlaceFurnitureTool::on_release(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || double_clicks_.release_ends_double_click())
        return;
    const QPointF centre = scene_pos(event);
    const QSizeF size = symbol_size();
    auto record = std::make_shared<FurnitureModel>();
    record->id = new_record_id();
    record->symbol_type = symbol_type;
    record->x = centre.x();
    record->y = centre.y();
    record->width = size.width();
    record->height = size.height();
    add_plan_record(*this, plan_tab_, std::move(record));
}
