#pragma once

#include "editor/property_panel.h"
#include "panels/base_tool_panel.h"

class PlanToolManager;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// The page of one selected door or window (and of the opening tools, showing the next opening):
// a door's style, the width in real centimetres, the colour, and for a classic door the two
// mirror buttons, whose clicks the shell connects to the plan tab.
class DoorPropertiesPanel : public BaseToolPanel, public PropertyPanel
{
    Q_OBJECT

public:
    // `tool_manager` (may be null) gives the opening tool's next door or window for the tool
    // display.
    explicit DoorPropertiesPanel(QWidget *parent = nullptr, PlanToolManager *tool_manager = nullptr);

    bool offers(Operation operation) const override;
    // A DoorModel or WindowModel: the title names the kind, the style row and the mirrors show
    // for a door only (the mirrors for a classic door only); other records are ignored.
    // Emits nothing.
    void update_display(const Record &record) override;
    // The door or window the active opening tool makes next, shown as above; nothing for
    // another tool. Emits nothing.
    void update_for_tool(const StyleMap *style = nullptr) override;
    PropertyChanges get_changes(const Record *record) override;
    void focus_first_field() override;

    // The stored style of the combo's current item.
    QString shown_style() const;

    PlanToolManager *tool_manager = nullptr;
    QLabel *style_label = nullptr;
    QComboBox *style_combo = nullptr;
    QDoubleSpinBox *width_spin = nullptr;
    QPushButton *color_button = nullptr;
    QPushButton *h_mirror_button = nullptr;
    QPushButton *v_mirror_button = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _lay_out_mirrors();

    class QBoxLayout *mirror_row_ = nullptr;
};
