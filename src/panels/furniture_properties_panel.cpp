/*
 * Edits the width, height and colour of a furniture symbol through helpers from plan_panel_fields.
 * Data comes in through update_display, either from a selected record or, by way of
 * update_for_tool, from the object the tool manager will place next. Size edits leave as property
 * changes as they are made, and get_changes compares the same fields with a record on request.
 * Both routes use the same keys and the same size helper, so they report the same number.
 */
#include "panels/furniture_properties_panel.h"

#include "editor/spin_gesture.h"
#include "panels/panel_widgets.h"
#include "panels/plan_panel_fields.h"
#include "plan/plan_tool_manager.h"
#include "project/plan_models.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QPushButton>

FurniturePropertiesPanel::FurniturePropertiesPanel(PanelWindowAccess *window, PlanToolManager *tools, QWidget *parent)
    : BaseToolPanel(QStringLiteral("Propriétés du Mobilier"), parent)
    , main_window(window)
    , tool_manager(tools)
{
    // The fields have to exist before the connections, the Delete filter and the tab order at the
    // end of the constructor, which all take their pointers.
    auto [section, grid] = add_form_section();
    width_spin = plan_panel_fields::size_spin(section, "width_spin", 10.0, 500.0,
        QStringLiteral("Largeur du mobilier en centimètres."), QStringLiteral("Largeur du mobilier"));
    add_form_row(grid, QStringLiteral("Largeur\u00a0:"), width_spin);
    height_spin = plan_panel_fields::size_spin(section, "height_spin", 10.0, 500.0,
        QStringLiteral("Hauteur du mobilier en centimètres."), QStringLiteral("Hauteur du mobilier"));
    add_form_row(grid, QStringLiteral("Hauteur\u00a0:"), height_spin);
    color_button = plan_panel_fields::color_button(section, QStringLiteral("Choisir..."),
        QStringLiteral("Choisir la couleur du mobilier."), QStringLiteral("Choisir la couleur du mobilier"));
    add_form_row(grid, QStringLiteral("Couleur\u00a0:"), color_button);
    add_stretch();

    // The lambda ignores the number it receives and reads the field again through plan_size, the
    // form in which get_changes reports a size too.
    announce_value_changes(width_spin, this,
        [this](double) { _emit_property_change(QStringLiteral("width"), plan_panel_fields::plan_size(width_spin)); });
    announce_value_changes(height_spin, this,
        [this](double) { _emit_property_change(QStringLiteral("height"), plan_panel_fields::plan_size(height_spin)); });
    install_delete_key_filter({ width_spin, height_spin, color_button });
    apply_tab_order(this, "plan_furniture_panel");
}

bool FurniturePropertiesPanel::offers(Operation operation) const
{
    // These four match the overrides of this class, so a newly overridden operation has to be
    // added here as well.
    return operation == Operation::UpdateDisplay || operation == Operation::UpdateForTool
        || operation == Operation::GetChanges || operation == Operation::FocusFirstField;
}

void FurniturePropertiesPanel::update_display(const Record &record)
{
    const auto *furniture = dynamic_cast<const FurnitureModel *>(&record);
    if (!furniture)
        return;
    plan_panel_fields::show_plan_size(width_spin, furniture->width);
    plan_panel_fields::show_plan_size(height_spin, furniture->height);
    plan_panel_fields::show_color(color_button, furniture->color_hex);
}

void FurniturePropertiesPanel::update_for_tool(const StyleMap *)
{
    // Without a next object the page keeps what it shows. An object that is not furniture is
    // dropped by the cast in update_display.
    if (const std::shared_ptr<PlanRecord> next = plan_panel_fields::next_object_of(tool_manager))
        update_display(*next);
}

PropertyChanges FurniturePropertiesPanel::get_changes(const Record *record)
{
    PropertyChanges changes = PropertyChanges::object();
    // Casting a null record gives null, so null and foreign records both return an empty object.
    const auto *furniture = dynamic_cast<const FurnitureModel *>(record);
    if (!furniture)
        return changes;
    if (plan_panel_fields::shows_other_size(width_spin, furniture->width))
        changes["width"] = plan_panel_fields::plan_size(width_spin);
    if (plan_panel_fields::shows_other_size(height_spin, furniture->height))
        changes["height"] = plan_panel_fields::plan_size(height_spin);
    return changes;
}

void FurniturePropertiesPanel::focus_first_field()
{
    // With the tab reason a Qt spin box selects its text, so typing replaces the old size.
    width_spin->setFocus(Qt::TabFocusReason);
}

#include "moc_furniture_properties_panel.cpp"
