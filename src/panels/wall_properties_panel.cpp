/*
 * Builds the form page for a wall's thickness and colour and moves values between it and a
 * WallModel. The constructor creates and wires both fields; afterwards update_display copies a
 * record into them, and a thickness edit leaves through _emit_property_change. For the wall tool,
 * update_for_tool fetches the next object through tool_manager and shows it by the same path.
 * get_changes goes the other way and compares the page with a record.
 */
#include "panels/wall_properties_panel.h"

#include "editor/spin_gesture.h"
#include "panels/panel_widgets.h"
#include "panels/plan_panel_fields.h"
#include "project/plan_models.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QPushButton>

WallPropertiesPanel::WallPropertiesPanel(QWidget *parent, PlanToolManager *tools)
    : BaseToolPanel(QStringLiteral("Propriétés du Mur"), parent)
    , tool_manager(tools)
{
    auto [section, grid] = add_form_section();
    thickness_spin = plan_panel_fields::size_spin(section, "thickness_spin", 1.0, 100.0,
        QStringLiteral("Épaisseur du mur en centimètres."), QStringLiteral("Épaisseur du mur"));
    add_form_row(grid, QStringLiteral("Épaisseur\u00a0:"), thickness_spin);
    color_button = plan_panel_fields::color_button(section, QStringLiteral("Choisir..."),
        QStringLiteral("Choisir la couleur d'affichage du mur."), QStringLiteral("Choisir la couleur du mur"));
    add_form_row(grid, QStringLiteral("Couleur\u00a0:"), color_button);
    add_stretch();

    // The signal's own value is ignored: plan_size rereads the spin box, so an edit is sent in the
    // same form get_changes uses.
    announce_value_changes(thickness_spin, this, [this](double) {
        _emit_property_change(QStringLiteral("thickness"), plan_panel_fields::plan_size(thickness_spin));
    });
    install_delete_key_filter({ thickness_spin, color_button });
    apply_tab_order(this, "plan_wall_panel");
}

bool WallPropertiesPanel::offers(Operation operation) const
{
    return operation == Operation::UpdateDisplay || operation == Operation::UpdateForTool
        || operation == Operation::GetChanges || operation == Operation::FocusFirstField;
}

void WallPropertiesPanel::update_display(const Record &record)
{
    const auto *wall = dynamic_cast<const WallModel *>(&record);
    if (!wall)
        return;
    plan_panel_fields::show_plan_size(thickness_spin, wall->thickness);
    plan_panel_fields::show_color(color_button, wall->color_hex);
}

void WallPropertiesPanel::update_for_tool(const StyleMap *)
{
    // A null result leaves the page as it was, and an object that is no WallModel is dropped by
    // the cast in update_display.
    if (const std::shared_ptr<PlanRecord> next = plan_panel_fields::next_object_of(tool_manager))
        update_display(*next);
}

PropertyChanges WallPropertiesPanel::get_changes(const Record *record)
{
    PropertyChanges changes = PropertyChanges::object();
    // A null record also casts to null, which gives an empty object.
    const auto *wall = dynamic_cast<const WallModel *>(record);
    if (wall && plan_panel_fields::shows_other_size(thickness_spin, wall->thickness))
        changes["thickness"] = plan_panel_fields::plan_size(thickness_spin);
    return changes;
}

void WallPropertiesPanel::focus_first_field()
{
    thickness_spin->setFocus(Qt::TabFocusReason);
}

#include "moc_wall_properties_panel.cpp"
