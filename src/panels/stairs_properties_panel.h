#pragma once

#include "panels/base_tool_panel.h"
#include "panels/property_panel.h"

class QDoubleSpinBox;
class QPushButton;

// The page of one selected flight of stairs (and of the stairs tool): its width and colour.
class StairsPropertiesPanel : public BaseToolPanel, public PropertyPanel
{
    Q_OBJECT

public:
    explicit StairsPropertiesPanel(QWidget *parent = nullptr);

    bool offers(Operation operation) const override;
    // A StairsModel's width and colour; other records are ignored. Emits nothing.
    void update_display(const Record &record) override;
    PropertyChanges get_changes(const Record *record) override;
    void focus_first_field() override;

    QDoubleSpinBox *width_spin = nullptr;
    QPushButton *color_button = nullptr;
};
