#pragma once

#include "editor/property_panel.h"
#include "panels/base_tool_panel.h"

class PlanToolManager;
class QLineEdit;
class QPushButton;

// The page of one selected room (and of the room tool, showing the colour of the next room,
// whose name the tool asks for): its name and fill colour.
class RoomPropertiesPanel : public BaseToolPanel, public PropertyPanel
{
    Q_OBJECT

public:
    // `tool_manager` (may be null) gives the room tool's next room for the tool display.
    explicit RoomPropertiesPanel(QWidget *parent = nullptr, PlanToolManager *tool_manager = nullptr);

    bool offers(Operation operation) const override;
    // A RoomModel's name and colour; other records are ignored. Emits nothing.
    void update_display(const Record &record) override;
    // The colour of the room tool's next room, the name field empty and disabled; nothing for
    // another tool. Emits nothing.
    void update_for_tool(const StyleMap *style = nullptr) override;
    PropertyChanges get_changes(const Record *record) override;
    void focus_first_field() override;

    PlanToolManager *tool_manager = nullptr;
    QLineEdit *name_edit = nullptr;
    QPushButton *color_button = nullptr;
};
