/*
 * Shows the width and colour of a flight of stairs and gives back a changed width. The tool
 * display takes the same path as a record: update_for_tool fetches the tool's next object and
 * passes it to update_display, whose type test drops anything but a StairsModel. The colour is
 * shown here but is not part of get_changes.
 */
#include "panels/stairs_properties_panel.h"

#include "editor/spin_gesture.h"
#include "panels/panel_widgets.h"
#include "panels/plan_panel_fields.h"
#include "project/plan_models.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

StairsPropertiesPanel::StairsPropertiesPanel(QWidget *parent, PlanToolManager *tools)
    : BaseToolPanel(QStringLiteral("Propriétés de l'Escalier"), parent)
    , tool_manager(tools)
{
    auto [section, grid] = add_form_section();
    width_spin = plan_panel_fields::size_spin(section, "width_spin", 20.0, 500.0,
        QStringLiteral("Largeur totale de l'escalier en centimètres."), QStringLiteral("Largeur de l'escalier"));
    add_form_row(grid, QStringLiteral("Largeur\u00a0:"), width_spin);
    color_button = plan_panel_fields::color_button(this, QStringLiteral("Couleur..."),
        QStringLiteral("Choisir la couleur de l'escalier."), QStringLiteral("Choisir la couleur de l'escalier"));
    content_layout()->addWidget(color_button);
    add_stretch();

    // The number the signal brings is ignored in favour of plan_size, so the reported width is
    // computed the same way as the one in get_changes.
    announce_value_changes(width_spin, this,
        [this](double) { _emit_property_change(QStringLiteral("width"), plan_panel_fields::plan_size(width_spin)); });
    install_delete_key_filter({ width_spin, color_button });
    apply_tab_order(this, "plan_stairs_panel");
}

bool StairsPropertiesPanel::offers(Operation operation) const
{
    return operation == Operation::UpdateDisplay || operation == Operation::UpdateForTool
        || operation == Operation::GetChanges || operation == Operation::FocusFirstField;
}

void StairsPropertiesPanel::update_display(const Record &record)
{
    const auto *stairs = dynamic_cast<const StairsModel *>(&record);
    if (!stairs)
        return;
    plan_panel_fields::show_plan_size(width_spin, stairs->width);
    plan_panel_fields::show_color(color_button, stairs->color_hex);
}

void StairsPropertiesPanel::update_for_tool(const StyleMap *)
{
    // The shared pointer keeps the next object alive while it is displayed. When there is none,
    // the fields stay as they were.
    if (const std::shared_ptr<PlanRecord> next = plan_panel_fields::next_object_of(tool_manager))
        update_display(*next);
}

PropertyChanges StairsPropertiesPanel::get_changes(const Record *record)
{
    PropertyChanges changes = PropertyChanges::object();
    // A null record passes the cast as null, so it gives an empty object just like a record of
    // another kind.
    const auto *stairs = dynamic_cast<const StairsModel *>(record);
    if (stairs && plan_panel_fields::shows_other_size(width_spin, stairs->width))
        changes["width"] = plan_panel_fields::plan_size(width_spin);
    return changes;
}

void StairsPropertiesPanel::focus_first_field()
{
    width_spin->setFocus(Qt::TabFocusReason);
}

#include "moc_stairs_properties_panel.cpp"
