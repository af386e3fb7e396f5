#pragma once

#include <QString>

class QDoubleSpinBox;
class QPushButton;
class QWidget;

// Builders and display helpers shared by the six plan object panels.
namespace plan_panel_fields {

// The attribute name as object name (the tab order finds fields by it), tooltip and
// accessible name.
void describe(QWidget *widget, const char *name, const QString &tooltip, const QString &accessible);

// A size field in plan units, shown unconverted with two decimals and the suffix.
QDoubleSpinBox *size_spin(QWidget *parent, const char *name, double minimum, double maximum, const QString &suffix,
    const QString &tooltip, const QString &accessible);

// A plain push button whose click the shell connects to the plan tab's colour dialog.
QPushButton *color_button(QWidget *parent, const QString &text, const QString &tooltip, const QString &accessible);

// The record's colour as the button's swatch, its text in black or white, whichever reads
// better on that colour.
void show_color(QPushButton *button, const QString &color_hex);

// Sets the value without announcing it; the box clamps and rounds as usual.
void set_quietly(QDoubleSpinBox *box, double value);

} // namespace plan_panel_fields
