/*
 * Wires field widgets to a report callback under the name of a record field. The signal is picked
 * from the widget's runtime type, while the font and held-button helpers keep their state in
 * variables of the caller, captured by reference. The owner is the context of the connections, so
 * they end with it; those variables must live as long.
 */
#include "panels/panel_field_table.h"

#include "editor/custom_spin_box.h"
#include "panels/panel_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace panel_field_table {

void connect_rows(QObject *owner, std::initializer_list<Row> rows, const Report &report)
{
    for (const Row &row : rows) {
        // The lambdas copy this string and the report, since a signal fires long after the row
        // list is gone.
        const QString field = QString::fromLatin1(row.field);
        if (auto *spin = qobject_cast<CustomSpinBox *>(row.widget)) {
            QObject::connect(
                spin, &CustomSpinBox::valueChanged, owner, [report, field](int value) { report(field, value); });
        } else if (auto *check = qobject_cast<QCheckBox *>(row.widget)) {
            QObject::connect(check, &QCheckBox::toggled, owner, [report, field](bool on) { report(field, on); });
        } else if (auto *combo = qobject_cast<QComboBox *>(row.widget)) {
            QObject::connect(combo, &QComboBox::currentTextChanged, owner,
                [report, field](const QString &text) { report(field, text); });
        } else if (auto *edit = qobject_cast<QLineEdit *>(row.widget)) {
            QObject::connect(
                edit, &QLineEdit::editingFinished, owner, [report, field, edit] { report(field, edit->text()); });
            // Return runs this call, then the helper blocks the field's signals while the focus
            // leaves, so the text is reported once.
            hand_focus_to_canvas_on_keys(edit, [edit] { emit edit->editingFinished(); });
        } else {
            Q_ASSERT_X(false, "panel_field_table::connect_rows", "a field widget of a kind the table does not know");
        }
    }
}

void connect_font_family(QObject *owner, QComboBox *combo, QString &shown, const Report &report)
{
    QObject::connect(combo, &QComboBox::textActivated, owner, [&shown, report](const QString &family) {
        if (family == shown)
            return;
        // Stored before the report, so the same family picked again returns above.
        shown = family;
        report(QStringLiteral("font_family"), family);
    });
}

void mark_held_buttons(QObject *owner, std::initializer_list<CustomSpinBox *> spins, bool &held)
{
    for (CustomSpinBox *spin : spins) {
        QObject::connect(spin, &CustomSpinBox::buttonPressed, owner, [&held] { held = true; });
        QObject::connect(spin, &CustomSpinBox::buttonReleased, owner, [&held] { held = false; });
    }
}

} // namespace panel_field_table
