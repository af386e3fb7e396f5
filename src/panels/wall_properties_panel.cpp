#include "panels/wall_properties_panel.h"

#include "panels/panel_widgets.h"
#include "panels/plan_panel_fields.h"
#include "panels/spin_gesture.h"
#include "project/plan_models.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QPushButton>

WallPropertiesPanel::WallPropertiesPanel(QWidget *parent)
    : BaseToolPanel(QStringLiteral("Propriétés du Mur"), parent)
{
    auto [section, grid] = add_form_section();
    thickness_spin = plan_panel_fields::size_spin(section, "thickness_spin", 1.0, 100.0, QStringLiteral(" cm"),
        QStringLiteral("Épaisseur du mur en centimètres."), QStringLiteral("Épaisseur du mur"));
    add_form_row(grid, QStringLiteral("Épaisseur :"), thickness_spin);
    color_button = plan_panel_fields::color_button(section, QStringLiteral("Choisir..."),
        QStringLiteral("Choisir la couleur d'affichage du mur."), QStringLiteral("Choisir la couleur du mur"));
    add_form_row(grid, QStringLiteral("Couleur :"), color_button);
    add_stretch();

    announce_value_changes(
        thickness_spin, this, [this](double value) { _emit_property_change(QStringLiteral("thickness"), value); });
    install_delete_key_filter({ thickness_spin, color_button });
    apply_tab_order(this, "plan_wall_panel");
}

bool WallPropertiesPanel::offers(Operation operation) const
{
    return operation == Operation::UpdateDisplay || operation == Operation::GetChanges
        || operation == Operation::FocusFirstField;
}

void WallPropertiesPanel::update_display(const Record &record)
{
    const auto *wall = dynamic_cast<const WallModel *>(&record);
    if (!wall)
        return;
    plan_panel_fields::set_quietly(thickness_spin, wall->thickness);
    plan_panel_fields::show_color(color_button, wall->color_hex);
}

PropertyChanges WallPropertiesPanel::get_changes(const Record *record)
{
    PropertyChanges changes = PropertyChanges::object();
    const auto *wall = dynamic_cast<const WallModel *>(record);
    if (wall && thickness_spin->value() != wall->thickness)
        changes["thickness"] = thickness_spin->value();
    return changes;
}

void WallPropertiesPanel::focus_first_field()
{
    thickness_spin->setFocus(Qt::TabFocusReason);
}
