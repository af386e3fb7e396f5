/*
 * Edits the words and font size of a plan text and shows its colour. update_display fills the
 * fields from a PlanTextModel, and update_for_tool reuses it for the tool's next object, then
 * empties and disables the words. User edits go out one field at a time through
 * _emit_property_change, while get_changes compares words and size with a record; the colour is
 * not part of it.
 */
#include "panels/plan_text_properties_panel.h"

#include "editor/spin_gesture.h"
#include "panels/panel_widgets.h"
#include "panels/plan_panel_fields.h"
#include "project/plan_models.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

PlanTextPropertiesPanel::PlanTextPropertiesPanel(QWidget *parent, PlanToolManager *tools)
    : BaseToolPanel(QStringLiteral("Propriétés du Texte"), parent)
    , tool_manager(tools)
{
    auto [section, grid] = add_form_section();
    content_edit = new QLineEdit(section);
    plan_panel_fields::describe(content_edit, "content_edit", QStringLiteral("Texte affiché sur le plan."),
        QStringLiteral("Contenu du texte de plan"));
    add_form_row(grid, QStringLiteral("Contenu\u00a0:"), content_edit);
    size_spin = new QSpinBox(section);
    size_spin->setRange(6, 100);
    size_spin->setSuffix(QStringLiteral(" pt"));
    plan_panel_fields::describe(size_spin, "size_spin", QStringLiteral("Taille de la police en points."),
        QStringLiteral("Taille du texte de plan"));
    add_form_row(grid, QStringLiteral("Taille\u00a0:"), size_spin);
    color_button = plan_panel_fields::color_button(this, QStringLiteral("Couleur..."),
        QStringLiteral("Choisir la couleur du texte."), QStringLiteral("Choisir la couleur du texte de plan"));
    content_layout()->addWidget(color_button);
    add_stretch();

    // editingFinished waits for Return or the loss of focus, so typing a word does not report each
    // letter.
    connect(content_edit, &QLineEdit::editingFinished, this,
        [this] { _emit_property_change(QStringLiteral("text"), content_edit->text()); });
    announce_value_changes(
        size_spin, this, [this](int value) { _emit_property_change(QStringLiteral("font_size"), value); });
    install_delete_key_filter({ content_edit, size_spin, color_button });
    // Comes after the fields are built and named, since it looks them up by object name during the
    // call.
    apply_tab_order(this, "plan_text_panel");
}

// Names the four operations implemented below; keep the list in step with them.
bool PlanTextPropertiesPanel::offers(Operation operation) const
{
    return operation == Operation::UpdateDisplay || operation == Operation::UpdateForTool
        || operation == Operation::GetChanges || operation == Operation::FocusFirstField;
}

void PlanTextPropertiesPanel::update_display(const Record &record)
{
    const auto *text = dynamic_cast<const PlanTextModel *>(&record);
    if (!text)
        return;
    {
        const QSignalBlocker quiet_text(content_edit);
        // Without this, setValue would emit valueChanged and the size being shown could be
        // reported as an edit.
        const QSignalBlocker quiet_size(size_spin);
        content_edit->setText(text->text);
        size_spin->setValue(text->font_size);
    }
    // Undoes the disabling left by update_for_tool, so a record's words can be edited again.
    content_edit->setEnabled(true);
    plan_panel_fields::show_color(color_button, text->color_hex);
}

void PlanTextPropertiesPanel::update_for_tool(const StyleMap *)
{
    const std::shared_ptr<PlanRecord> next = plan_panel_fields::next_object_of(tool_manager);
    if (!next)
        return;
    // Must run before the lines below, as it fills and enables the words that they clear and
    // disable.
    update_display(*next);
    // The words are asked for at each click.
    const QSignalBlocker quiet(content_edit);
    content_edit->clear();
    // Disabling a focused field takes its focus away; the blocker keeps the emptied text from
    // being reported then.
    content_edit->setEnabled(false);
}

// With the same words, a record at 12 and the box at 14 give only font_size 14. A null record or
// one of another type gives an empty object.
PropertyChanges PlanTextPropertiesPanel::get_changes(const Record *record)
{
    PropertyChanges changes = PropertyChanges::object();
    const auto *text = dynamic_cast<const PlanTextModel *>(record);
    if (!text)
        return changes;
    if (content_edit->text() != text->text)
        changes["text"] = content_edit->text().toStdString();
    // A stored size of 4 shows as 6, the lowest the box allows, and is returned as a change.
    if (size_spin->value() != text->font_size)
        changes["font_size"] = size_spin->value();
    return changes;
}

void PlanTextPropertiesPanel::focus_first_field()
{
    if (content_edit->isEnabled())
        content_edit->setFocus(Qt::TabFocusReason);
    else
        size_spin->setFocus(Qt::TabFocusReason);
}

#include "moc_plan_text_properties_panel.cpp"
