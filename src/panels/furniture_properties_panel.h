#pragma once

#include "editor/property_panel.h"
#include "panels/base_tool_panel.h"
#include "panels/panel_window_access.h"
#include "plan/tools/furniture_size_source.h"

class PlanToolManager;
class QDoubleSpinBox;
class QPushButton;

// The page of one selected furniture symbol and of the five furniture tools. While a tool is
// active with nothing selected, its fields hold the size of the next symbol the tool places.
class FurniturePropertiesPanel : public BaseToolPanel,
                                 public PropertyPanel,
                                 public MainWindowHolder,
                                 public FurnitureSizeSource
{
    Q_OBJECT

public:
    // Both may be null: without a tool manager the tool display does nothing, without a main
    // window Delete is looked for up the parent chain.
    explicit FurniturePropertiesPanel(
        PanelWindowAccess *main_window = nullptr, PlanToolManager *tool_manager = nullptr, QWidget *parent = nullptr);

    bool offers(Operation operation) const override;
    // A FurnitureModel's size and colour; other records are ignored. Emits nothing.
    void update_display(const Record &record) override;
    // The active furniture tool's default size, announced as edits (which reach no object,
    // since nothing is selected); nothing for another tool. The style map is not used.
    void update_for_tool(const StyleMap *style = nullptr) override;
    PropertyChanges get_changes(const Record *record) override;
    void focus_first_field() override;

    PanelWindowAccess *panel_main_window() const override { return main_window; }
    double furniture_width() const override;
    double furniture_height() const override;

    PanelWindowAccess *main_window = nullptr;
    PlanToolManager *tool_manager = nullptr;

    QDoubleSpinBox *width_spin = nullptr;
    QDoubleSpinBox *height_spin = nullptr;
    QPushButton *color_button = nullptr;
};
