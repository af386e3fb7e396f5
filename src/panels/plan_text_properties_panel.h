#pragma once

#include "panels/base_tool_panel.h"
#include "panels/property_panel.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

// The page of one selected plan text (and of the plan text tool): its text, size and colour.
class PlanTextPropertiesPanel : public BaseToolPanel, public PropertyPanel
{
    Q_OBJECT

public:
    explicit PlanTextPropertiesPanel(QWidget *parent = nullptr);

    bool offers(Operation operation) const override;
    // A PlanTextModel's text, size and colour; other records are ignored. Emits nothing.
    void update_display(const Record &record) override;
    PropertyChanges get_changes(const Record *record) override;
    void focus_first_field() override;

    QLineEdit *content_edit = nullptr;
    QSpinBox *size_spin = nullptr;
    QPushButton *color_button = nullptr;
};
