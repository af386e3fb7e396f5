#pragma once

#include "editor/tools/base_tool.h"
#include "plan/tools/double_click_release_filter.h"

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

class PlanDrawerTab;

// Places one furniture symbol centred where the left button is released, at the size the
// furniture panel shows (the tool's own size while there is no panel). Nothing snaps.
class PlaceFurnitureTool : public BaseTool
{
public:
    PlaceFurnitureTool(PlanDrawerTab *owner, const ToolServices &services, const QString &symbol_type,
        double default_width, double default_height);

    void on_press(QMouseEvent *event) override;
    // Adds the symbol; nothing for the release that ends a double click, whose first click
    // already placed one.
    void on_release(QMouseEvent *event) override;
    void on_double_click(QMouseEvent *event) override;

    // The size of the next symbol: the panel's fields, else the defaults.
    QSizeF symbol_size();
    // The furniture panel, looked up on first use and kept while it lives; null without one.
    QWidget *furniture_panel();

    // The symbol drawn by the furniture item, and the size the panel starts from.
    const QString symbol_type;
    const double default_width;
    const double default_height;

protected:
    // Where the panel comes from: the properties manager's furniture panel, null while the
    // window has none. The widget must implement FurnitureSizeSource.
    virtual QWidget *find_furniture_panel();

private:
    PlanDrawerTab *plan_tab_;
    QPointer<QWidget> furniture_panel_;
    DoubleClickReleaseFilter double_clicks_;
};
