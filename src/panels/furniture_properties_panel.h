#pragma once

#include "editor/property_panel.h"
#include "panels/base_tool_panel.h"
#include "panels/panel_window_access.h"

class PlanToolManager;
class QDoubleSpinBox;
class QPushButton;

// The page of one selected furniture symbol and of the five furniture tools. While a tool is
// active with nothing selected, it shows the size of the next symbol the tool places, and an
// edit there is remembered by the tool.
class FurniturePropertiesPanel : public BaseToolPanel,
                                 public PropertyPanel,
                                 public MainWindowHolder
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
    // The size of the next symbol of the active furniture tool; nothing for another tool. The
    // style map is not used. Emits nothing.
    void update_for_tool(const StyleMap *style = nullptr) override;
    PropertyChanges get_changes(const Record *record) override;
    void focus_first_field() override;

    PanelWindowAccess *panel_main_window() const override { return main_window; }

    PanelWindowAccess *main_window = nullptr;
    PlanToolManager *tool_manager = nullptr;

    QDoubleSpinBox *width_spin = nullptr;
    QDoubleSpinBox *height_spin = nullptr;
    QPushButton *color_button = nullptr;
};
