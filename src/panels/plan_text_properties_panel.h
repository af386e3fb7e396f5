#pragma once

#include "editor/property_panel.h"
#include "panels/base_tool_panel.h"

class PlanToolManager;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The page of one selected plan text (and of the plan text tool, showing the size and colour of
// the next text, whose words the tool asks for): its text, size and colour.
class PlanTextPropertiesPanel : public BaseToolPanel, public PropertyPanel
{
    Q_OBJECT

public:
    // `tool_manager` (may be null) gives the text tool's next text for the tool display.
    explicit PlanTextPropertiesPanel(QWidget *parent = nullptr, PlanToolManager *tool_manager = nullptr);

    bool offers(Operation operation) const override;
    // A PlanTextModel's text, size and colour; other records are ignored. Emits nothing.
    void update_display(const Record &record) override;
    // The size and colour of the text tool's next text, the content field empty and disabled;
    // nothing for another tool. Emits nothing.
    void update_for_tool(const StyleMap *style = nullptr) override;
    PropertyChanges get_changes(const Record *record) override;
    void focus_first_field() override;

    PlanToolManager *tool_manager = nullptr;
    QLineEdit *content_edit = nullptr;
    QSpinBox *size_spin = nullptr;
    QPushButton *color_button = nullptr;
};
