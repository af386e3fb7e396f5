#pragma once

#include "panels/base_tool_panel.h"
#include "panels/property_panel.h"

class QLineEdit;
class QPushButton;

// The page of one selected room (and of the room tool): its name and fill colour.
class RoomPropertiesPanel : public BaseToolPanel, public PropertyPanel
{
    Q_OBJECT

public:
    explicit RoomPropertiesPanel(QWidget *parent = nullptr);

    bool offers(Operation operation) const override;
    // A RoomModel's name and colour; other records are ignored. Emits nothing.
    void update_display(const Record &record) override;
    PropertyChanges get_changes(const Record *record) override;
    void focus_first_field() override;

    QLineEdit *name_edit = nullptr;
    QPushButton *color_button = nullptr;
};
