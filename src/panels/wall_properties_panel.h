#pragma once

#include "panels/base_tool_panel.h"
#include "panels/property_panel.h"

class QDoubleSpinBox;
class QPushButton;

// The page of one selected wall (and of the wall tool): its thickness and colour.
class WallPropertiesPanel : public BaseToolPanel, public PropertyPanel
{
    Q_OBJECT

public:
    explicit WallPropertiesPanel(QWidget *parent = nullptr);

    bool offers(Operation operation) const override;
    // A WallModel's thickness and colour; other records are ignored. Emits nothing.
    void update_display(const Record &record) override;
    PropertyChanges get_changes(const Record *record) override;
    void focus_first_field() override;

    QDoubleSpinBox *thickness_spin = nullptr;
    QPushButton *color_button = nullptr;
};
