#pragma once

#include "editor/property_panel.h"
#include "panels/base_tool_panel.h"

class PlanToolManager;
class QDoubleSpinBox;
class QPushButton;

// The page of one selected wall (and of the wall tool, showing the next wall): its thickness,
// in real centimetres, and colour.
class WallPropertiesPanel : public BaseToolPanel, public PropertyPanel
{
    Q_OBJECT

public:
    // `tool_manager` (may be null) gives the wall tool's next wall for the tool display.
    explicit WallPropertiesPanel(QWidget *parent = nullptr, PlanToolManager *tool_manager = nullptr);

    bool offers(Operation operation) const override;
    // A WallModel's thickness and colour; other records are ignored. Emits nothing.
    void update_display(const Record &record) override;
    // The wall the wall tool makes next; nothing for another tool. Emits nothing.
    void update_for_tool(const StyleMap *style = nullptr) override;
    PropertyChanges get_changes(const Record *record) override;
    void focus_first_field() override;

    PlanToolManager *tool_manager = nullptr;
    QDoubleSpinBox *thickness_spin = nullptr;
    QPushButton *color_button = nullptr;
};
