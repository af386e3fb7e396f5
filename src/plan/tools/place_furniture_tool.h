#pragma once

#include "editor/tools/base_tool.h"
#include "plan/tools/double_click_release_filter.h"
#include "plan/tools/next_object_values.h"

#include <QSizeF>
#include <QString>

class PlanDrawerTab;

// Places one furniture symbol centred where the left button is released, at the tool's own
// size: its default, or the one the user set in the furniture panel while the tool was active
// with nothing selected. What is selected when the click comes, and what the panel shows then,
// play no part. Nothing snaps.
class PlaceFurnitureTool : public BaseTool, public NextObjectValues
{
public:
    PlaceFurnitureTool(PlanDrawerTab *owner, const ToolServices &services, const QString &symbol_type,
        double default_width, double default_height);

    void on_press(QMouseEvent *event) override;
    // Adds the symbol; nothing for the release that ends a double click, whose first click
    // already placed one.
    void on_release(QMouseEvent *event) override;
    void on_double_click(QMouseEvent *event) override;

    // The size of the next symbol: the remembered one, else the defaults.
    QSizeF symbol_size() const;

    // The symbol drawn by the furniture item, and the size the tool starts from.
    const QString symbol_type;
    const double default_width;
    const double default_height;

protected:
    const RecordSchema *next_object_schema() const override;
    Json next_object_fields() const override;

private:
    PlanDrawerTab *plan_tab_;
    DoubleClickReleaseFilter double_clicks_;
};
