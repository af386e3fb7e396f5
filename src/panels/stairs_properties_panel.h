#pragma once

#include "editor/property_panel.h"
#include "panels/base_tool_panel.h"

class PlanToolManager;
class QDoubleSpinBox;
class QPushButton;

// The page of one selected flight of stairs (and of the stairs tool, showing the next flight):
// its width, in real centimetres, and colour.
class StairsPropertiesPanel : public BaseToolPanel, public PropertyPanel
{
    Q_OBJECT

public:
    // `tool_manager` (may be null) gives the stairs tool's next flight for the tool display.
    explicit StairsPropertiesPanel(QWidget *parent = nullptr, PlanToolManager *tool_manager = nullptr);

    bool offers(Operation operation) const override;
    // A StairsModel's width and colour; other records are ignored. Emits nothing.
    void update_display(const Record &record) override;
    // The stairs the stairs tool makes next; nothing for another tool. Emits nothing.
    void update_for_tool(const StyleMap *style = nullptr) override;
    PropertyChanges get_changes(const Record *record) override;
    void focus_first_field() override;

    PlanToolManager *tool_manager = nullptr;
    QDoubleSpinBox *width_spin = nullptr;
    QPushButton *color_button = nullptr;
};
