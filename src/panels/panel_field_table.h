#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>

class CustomSpinBox;
class QComboBox;
class QObject;
class QWidget;

// The connections of a panel's fields to the record fields they edit, written as one table,
// as the records' own fields are: each row a field widget and the name of the field it edits.
namespace panel_field_table {

// Receives the record field's name and its new value.
using Report = std::function<void(const QString &field, const QVariant &value)>;

struct Row
{
    // A CustomSpinBox (its value), a QCheckBox (its state), a QComboBox (its text) or a
    // QLineEdit (its text once editing ends; Return and Escape then hand the focus to the canvas).
    QWidget *widget;
    const char *field;
};

// Connects every row's widget to the report, in the owner's lifetime.
void connect_rows(QObject *owner, std::initializer_list<Row> rows, const Report &report);

// The font list reports only a family other than the one shown, which it remembers in `shown`
// (owned by the panel, which also sets it whenever it shows a record).
void connect_font_family(QObject *owner, QComboBox *combo, QString &shown, const Report &report);

// While one of the spin boxes' buttons is held, `held` (owned by the panel) is true: the panel
// then neither reports nor shows values; the box announces the value held to at the release.
void mark_held_buttons(QObject *owner, std::initializer_list<CustomSpinBox *> spins, bool &held);

} // namespace panel_field_table
