/*
 * Shows one ZPSO, or the style for the next one, and reports edits field by field. _build creates
 * the widgets, and _connect_fields routes their edits through _emit_property_change, the one place
 * that emits property_value_changed. The two display methods fill the widgets with signals
 * blocked, so showing a value is not taken for an edit. _updates_blocked stops both directions:
 * while it is set, nothing is displayed and nothing is reported. font_shown_ follows the font
 * combo after each display and each refill of the font list.
 */
#include "panels/zpso_properties_panel.h"

#include "editor/custom_spin_box.h"
#include "panels/annotation_panel_fields.h"
#include "panels/panel_field_table.h"
#include "panels/panel_widgets.h"
#include "panels/pending_input.h"
#include "panels/style_map_values.h"
#include "project/annotation_models.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zpso_pf = annotation_panel_fields;

namespace zpso_panel_detail {

// A section holding its fields in one column, each label on its own row above its field.
QFrame *field_column(
    QWidget *parent, const QList<std::pair<QString, QWidget *>> &fields, QList<std::pair<QLabel *, QWidget *>> &kept)
{
    // Each field is created with the page as its parent and moves into this frame here, so the
    // frame owns it from now on.
    QFrame *frame = zpso_pf::section(parent);
    auto *grid = new QGridLayout(frame);
    zpso_pf::init_field_grid(grid);
    int row = 0;
    for (const auto &[text, field] : fields) {
        QLabel *label = zpso_pf::field_label(text, frame);
        field->setParent(frame);
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        field->setMinimumWidth(80);
        // Each pair takes two rows: the first has its label on row 0 and its field on row 1, the
        // second uses rows 2 and 3.
        grid->addWidget(label, row++, 0);
        grid->addWidget(field, row++, 0);
        // The pairs are kept because the labels are created here and stored nowhere else;
        // _show_arrow_count needs them to hide a label together with its field.
        kept.append({ label, field });
    }
    return frame;
}

} // namespace zpso_panel_detail

ZPSOPropertiesPanel::ZPSOPropertiesPanel(QWidget *parent)
    : QWidget(parent)
{
    // The widgets must exist before _connect_fields and apply_tab_order use them.
    _build();
    _connect_fields();
    apply_tab_order(this, "annotator_zpso_panel");
}

void ZPSOPropertiesPanel::_build()
{
    auto *main_layout = new QVBoxLayout(this);
    main_layout->setSpacing(8);

    title_label = new QLabel(QStringLiteral("Propriétés de la ZPSO"), this);
    title_label->setObjectName(QStringLiteral("panelTitle"));
    title_label->setWordWrap(true); // a narrow dock breaks the title instead of widening the page
    main_layout->addWidget(title_label);

    text_edit = new QLineEdit(this);
    zpso_pf::describe(text_edit, "text_edit",
        QStringLiteral("Texte affiché dans la ZPSO. Appuyez sur Échap ou Entrée pour quitter le champ."),
        QStringLiteral("Texte ZPSO"));
    font_family_combo = zpso_pf::font_combo(this);
    zpso_pf::describe(font_family_combo, "font_family_combo", QStringLiteral("Police utilisée pour le texte ZPSO."),
        QStringLiteral("Police du texte ZPSO"));
    // The order of the pairs is the order on screen, and info_fields receives them in that same
    // order.
    main_layout->addWidget(zpso_panel_detail::field_column(this,
        { { QStringLiteral("Texte"), text_edit }, { QStringLiteral("Police"), font_family_combo } }, info_fields));

    box_size_spin = new CustomSpinBox(this);
    box_size_spin->setRange(10, 150);
    box_size_spin->setSuffix(QStringLiteral(" px"));
    zpso_pf::describe_spin(box_size_spin, "box_size_spin", QStringLiteral("Taille de la boîte en pixels."),
        QStringLiteral("Taille de la boîte ZPSO"));
    line_width_spin = new CustomSpinBox(this);
    line_width_spin->setRange(1, 20);
    line_width_spin->setSuffix(QStringLiteral(" px"));
    zpso_pf::describe_spin(line_width_spin, "line_width_spin", QStringLiteral("Épaisseur de la ligne de fléchage."),
        QStringLiteral("Épaisseur de ligne ZPSO"));
    line_style_combo = new QComboBox(this);
    line_style_combo->addItems(zpso_pf::line_styles());
    zpso_pf::describe(line_style_combo, "line_style_combo", QStringLiteral("Style de la ligne de fléchage."),
        QStringLiteral("Style de ligne ZPSO"));
    arrowhead_combo = new QComboBox(this);
    arrowhead_combo->addItems(zpso_pf::arrowheads());
    zpso_pf::describe(arrowhead_combo, "arrowhead_combo", QStringLiteral("Style de la flèche."),
        QStringLiteral("Style de flèche ZPSO"));
    arrow_count_spin = new CustomSpinBox(this);
    // Zero is a valid count: it stands for a box drawn without arrows.
    arrow_count_spin->setRange(0, 20);
    zpso_pf::describe_spin(arrow_count_spin, "arrow_count_spin",
        QStringLiteral("Nombre de flèches pour cette ZPSO. 0 = afficher seulement la boîte sans flèche."),
        QStringLiteral("Nombre de flèches ZPSO"));
    // The arrow count has to stay in this list, since _show_arrow_count finds its label and field
    // by searching control_fields.
    main_layout->addWidget(zpso_panel_detail::field_column(this,
        {
            { QStringLiteral("Taille"), box_size_spin },
            { QStringLiteral("Épaisseur Ligne"), line_width_spin },
            { QStringLiteral("Style Ligne"), line_style_combo },
            { QStringLiteral("Style Flèche"), arrowhead_combo },
            { QStringLiteral("Flèches"), arrow_count_spin },
        },
        control_fields));

    bg_check = new QCheckBox(QStringLiteral("Fond de la boîte"), this);
    zpso_pf::describe(bg_check, "bg_check", QStringLiteral("Afficher un fond coloré derrière le texte."),
        QStringLiteral("Afficher un fond de boîte"));
    main_layout->addWidget(bg_check);

    delete_button = zpso_pf::add_delete_section(
        this, main_layout, QStringLiteral("Supprimer cette ZPSO"), QStringLiteral("Supprimer la ZPSO sélectionnée"));

    main_layout->addStretch();
}

void ZPSOPropertiesPanel::_connect_fields()
{
    // One shared function for the rows and the font combo, so that each of these edits passes the
    // checks in _emit_property_change.
    const panel_field_table::Report report
        = [this](const QString &field, const QVariant &value) { _emit_property_change(field, value); };
    // Each name is the key the edit is reported under. Apart from arrow_count, get_changes uses
    // these same keys, so a renamed key has to change in both places.
    panel_field_table::connect_rows(this,
        {
            { text_edit, "text" },
            { box_size_spin, "box_size" },
            { line_width_spin, "line_width" },
            { arrow_count_spin, "arrow_count" },
            { line_style_combo, "line_style" },
            { arrowhead_combo, "arrowhead_style" },
            { bg_check, "has_box_background" },
        },
        report);
    // The font combo is connected apart from the other rows because it also needs font_shown_,
    // which the display methods and update_font_list set to the combo's current text.
    panel_field_table::connect_font_family(this, font_family_combo, font_shown_, report);
    panel_field_table::mark_held_buttons(this, { box_size_spin, line_width_spin, arrow_count_spin }, _updates_blocked);
    // Deletion is only requested: the signal is forwarded as it is, without the checks that
    // property edits go through.
    connect(delete_button, &QPushButton::clicked, this, &ZPSOPropertiesPanel::delete_requested);
}

ZPSOPropertiesPanel::~ZPSOPropertiesPanel()
{
    // QWidget's destructor deletes the child widgets after this class's own members, font_shown_
    // among them, are gone. The fields are silenced first so that no late signal reaches a handler
    // that uses those members.
    silence_fields(this);
}

bool ZPSOPropertiesPanel::offers(Operation operation) const
{
    // An operation missing from this list is declined, so a newly overridden one has to be added
    // here as well.
    switch (operation) {
    case Operation::UpdateDisplay:
    case Operation::UpdateDisplayForTool:
    case Operation::GetChanges:
    case Operation::SetCompactMode:
    case Operation::FocusFirstField:
    case Operation::UpdateFontList:
        return true;
    default:
        return false;
    }
}

void ZPSOPropertiesPanel::_emit_property_change(const QString &key, const QVariant &value)
{
    // An edit is dropped, not queued, when either check fails; the field still shows the new
    // value, and get_changes can still find it.
    if (_updates_blocked || !page_reports_edits(this))
        return;
    emit property_value_changed(key, value);
}

void ZPSOPropertiesPanel::update_display(const Record &record)
{
    // Both early returns come before any signal is blocked, so no path leaves a spin box blocked.
    if (_updates_blocked)
        return;
    const auto *box = dynamic_cast<const ZPSOModel *>(&record);
    if (!box)
        return;
    const QSignalBlocker b1(text_edit), b2(font_family_combo), b3(line_style_combo), b4(arrowhead_combo), b5(bg_check);
    // The spin boxes are blocked through their own blockSignalsInner instead of a QSignalBlocker.
    // The former state is kept and put back at the end, so a block that was already in place
    // before this call outlasts it.
    const bool was_box = box_size_spin->blockSignalsInner(true);
    const bool was_width = line_width_spin->blockSignalsInner(true);
    const bool was_count = arrow_count_spin->blockSignalsInner(true);

    text_edit->setText(box->text);
    zpso_pf::show_combo_text(font_family_combo, box->font_family);
    // Taken from the combo rather than from the record, so it matches what the user sees selected.
    font_shown_ = font_family_combo->currentText();
    box_size_spin->show_value(box->box_size);
    line_width_spin->show_value(box->line_width);
    zpso_pf::show_combo_text(line_style_combo, box->line_style);
    zpso_pf::show_combo_text(arrowhead_combo, box->arrowhead_style);
    bg_check->setChecked(box->has_box_background);
    // The count is not stored as a number in the record but derived from its arrow ends: three end
    // positions show as 3.
    arrow_count_spin->show_value(int(box->end_positions.size()));
    // This and the two calls below undo what update_display_for_tool hides and disables.
    _show_arrow_count(true);
    text_edit->setEnabled(true);
    delete_button->setEnabled(true);

    box_size_spin->blockSignalsInner(was_box);
    line_width_spin->blockSignalsInner(was_width);
    arrow_count_spin->blockSignalsInner(was_count);
}

void ZPSOPropertiesPanel::update_display_for_tool(const StyleMap *style)
{
    if (_updates_blocked)
        return;
    const QSignalBlocker b1(text_edit), b2(font_family_combo), b3(line_style_combo), b4(arrowhead_combo), b5(bg_check);
    // Only two spin boxes are blocked here: the arrow count is hidden further down and its value
    // is not touched.
    const bool was_box = box_size_spin->blockSignalsInner(true);
    const bool was_width = line_width_spin->blockSignalsInner(true);

    // The box's text and arrows come from the samples chosen in the dialog.
    text_edit->clear();
    // Disabling a field that has the focus makes it lose the focus, which would end the edit with
    // the text just cleared; the blocker above keeps that quiet.
    text_edit->setEnabled(false);
    // The last argument of each style_map call is the fallback for a value the style does not
    // give, such as a box size of 20 or a line width of 3.
    zpso_pf::show_combo_text(font_family_combo, style_map_text(style, "font_family", QStringLiteral("Arial")));
    font_shown_ = font_family_combo->currentText();
    box_size_spin->show_value(style_map_int(style, "box_size", 20));
    line_width_spin->show_value(style_map_int(style, "line_width", 3));
    zpso_pf::show_combo_text(line_style_combo, style_map_text(style, "line_style", QStringLiteral("Plein")));
    zpso_pf::show_combo_text(arrowhead_combo, style_map_text(style, "arrowhead_style", QStringLiteral("Point")));
    bg_check->setChecked(style_map_bool(style, "has_box_background", true));
    _show_arrow_count(false);
    delete_button->setEnabled(false);

    box_size_spin->blockSignalsInner(was_box);
    line_width_spin->blockSignalsInner(was_width);
}

void ZPSOPropertiesPanel::_show_arrow_count(bool shown)
{
    // Label and field are switched together, or a lone "Flèches" label would remain on the tool
    // page.
    for (const auto &[label, field] : control_fields) {
        if (field == arrow_count_spin) {
            label->setVisible(shown);
            field->setVisible(shown);
        }
    }
}

PropertyChanges ZPSOPropertiesPanel::get_changes(const Record *record)
{
    PropertyChanges changes = PropertyChanges::object();
    // A null record and a record of another kind both end as null here and give an empty object.
    const auto *box = dynamic_cast<const ZPSOModel *>(record);
    if (!box)
        return changes;
    // Adds a key only when the shown text differs from the stored one, so fields left alone stay
    // out of the result. The spin boxes follow the same rule: with 20 stored and 25 shown,
    // box_size is returned as 25.
    const auto text_change = [&changes](const char *key, const QString &shown, const QString &stored) {
        if (shown != stored)
            changes[key] = shown.toStdString();
    };
    text_change("text", text_edit->text(), box->text);
    text_change("font_family", font_family_combo->currentText(), box->font_family);
    if (box_size_spin->value() != box->box_size)
        changes["box_size"] = box_size_spin->value();
    if (line_width_spin->value() != box->line_width)
        changes["line_width"] = line_width_spin->value();
    text_change("line_style", line_style_combo->currentText(), box->line_style);
    text_change("arrowhead_style", arrowhead_combo->currentText(), box->arrowhead_style);
    if (bg_check->isChecked() != box->has_box_background)
        changes["has_box_background"] = bg_check->isChecked();
    return changes;
}

void ZPSOPropertiesPanel::set_compact_mode(bool compact)
{
    // Both field columns are already one column wide: nothing to rearrange.
    _compact_mode = compact;
}

void ZPSOPropertiesPanel::focus_first_field()
{
    // The text field is disabled while the page shows the tool's style, so the focus goes to the
    // font combo, the next field down.
    if (text_edit->isEnabled())
        text_edit->setFocus(Qt::TabFocusReason);
    else
        font_family_combo->setFocus(Qt::TabFocusReason);
}

void ZPSOPropertiesPanel::update_font_list(const QStringList &families)
{
    refill_font_list(font_family_combo, families);
    // Refilling the list may leave another family current; reading it back keeps font_shown_ equal
    // to what the combo shows.
    font_shown_ = font_family_combo->currentText();
}

#include "moc_zpso_properties_panel.cpp"
