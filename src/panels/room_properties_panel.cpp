/*
 * Shows and edits a room's name and fill colour. A record passed to update_display fills the
 * widgets; update_for_tool sends the tool's next object through the same path, then empties and
 * locks the name. A finished name edit leaves at once as a property change, while get_changes
 * compares the field with a record on request.
 */
#include "panels/room_properties_panel.h"

#include "panels/panel_widgets.h"
#include "panels/plan_panel_fields.h"
#include "project/plan_models.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

RoomPropertiesPanel::RoomPropertiesPanel(QWidget *parent, PlanToolManager *tools)
    : BaseToolPanel(QStringLiteral("Propriétés de la Pièce"), parent)
    , tool_manager(tools)
{
    auto [section, grid] = add_form_section();
    name_edit = new QLineEdit(section);
    plan_panel_fields::describe(
        name_edit, "name_edit", QStringLiteral("Nom affiché pour la pièce."), QStringLiteral("Nom de la pièce"));
    add_form_row(grid, QStringLiteral("Nom\u00a0:"), name_edit);
    color_button = plan_panel_fields::color_button(this, QStringLiteral("Couleur..."),
        QStringLiteral("Choisir la couleur de remplissage de la pièce."),
        QStringLiteral("Choisir la couleur de la pièce"));
    content_layout()->addWidget(color_button);
    add_stretch();

    // Return reports the text even when unchanged; a focus loss only after a change.
    connect(name_edit, &QLineEdit::editingFinished, this,
        [this] { _emit_property_change(QStringLiteral("name"), name_edit->text()); });
    install_delete_key_filter({ name_edit, color_button });
    apply_tab_order(this, "plan_room_panel");
}

bool RoomPropertiesPanel::offers(Operation operation) const
{
    return operation == Operation::UpdateDisplay || operation == Operation::UpdateForTool
        || operation == Operation::GetChanges || operation == Operation::FocusFirstField;
}

void RoomPropertiesPanel::update_display(const Record &record)
{
    // A record of another type leaves the widgets as they were.
    const auto *room = dynamic_cast<const RoomModel *>(&record);
    if (!room)
        return;
    {
        const QSignalBlocker quiet(name_edit);
        name_edit->setText(room->name);
    }
    name_edit->setEnabled(true);
    plan_panel_fields::show_color(color_button, room->color_hex);
}

void RoomPropertiesPanel::update_for_tool(const StyleMap *)
{
    const std::shared_ptr<PlanRecord> next = plan_panel_fields::next_object_of(tool_manager);
    if (!next)
        return;
    // Must run before the lock below, because update_display enables the name field again.
    update_display(*next);
    // The name is asked for when the outline is finished.
    const QSignalBlocker quiet(name_edit);
    name_edit->clear();
    // The blocker is still alive here, so a focus loss caused by disabling the field reports no
    // name.
    name_edit->setEnabled(false);
}

PropertyChanges RoomPropertiesPanel::get_changes(const Record *record)
{
    PropertyChanges changes = PropertyChanges::object();
    // A null record also casts to null and gives an empty object. With a stored name "Salon" and
    // "Cuisine" in the field, the result holds only name = "Cuisine"; colour is not compared.
    const auto *room = dynamic_cast<const RoomModel *>(record);
    if (room && name_edit->text() != room->name)
        changes["name"] = name_edit->text().toStdString();
    return changes;
}

void RoomPropertiesPanel::focus_first_field()
{
    // A disabled field cannot take focus, so after update_for_tool has locked the name, focus goes
    // to the colour button.
    if (name_edit->isEnabled())
        name_edit->setFocus(Qt::TabFocusReason);
    else
        color_button->setFocus(Qt::TabFocusReason);
}

#include "moc_room_properties_panel.cpp"
