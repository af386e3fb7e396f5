#pragma once

#include <QString>

#include <memory>

class PlanRecord;
class PlanToolManager;
class QDoubleSpinBox;
class QPushButton;
class QWidget;

// Builders and display helpers shared by the six plan object panels.
namespace plan_panel_fields {

// The attribute name as object name (the tab order finds fields by it), tooltip and
// accessible name.
void describe(QWidget *widget, const char *name, const QString &tooltip, const QString &accessible);

// A size field: the user reads and types real centimetres (two decimals, " cm") within the
// range, records keep plan units.
QDoubleSpinBox *size_spin(QWidget *parent, const char *name, double minimum_cm, double maximum_cm,
    const QString &tooltip, const QString &accessible);
// Shows a size in plan units, without announcing it; clamped and rounded as the box does.
void show_plan_size(QDoubleSpinBox *box, double units);
// The size shown, in plan units.
double plan_size(const QDoubleSpinBox *box);
// Whether the box shows a size other than `units`: rounding to its decimals is no change, a
// size shown clamped to the range is one.
bool shows_other_size(const QDoubleSpinBox *box, double units);

// A plain push button whose click the shell connects to the plan tab's colour dialog.
QPushButton *color_button(QWidget *parent, const QString &text, const QString &tooltip, const QString &accessible);

// The record's colour as the button's swatch, its text in black or white, whichever reads
// better on that colour.
void show_color(QPushButton *button, const QString &color_hex);

// Sets the value without announcing it; the box clamps and rounds as usual.
void set_quietly(QDoubleSpinBox *box, double value);

// The next object of the active plan tool, which a plan panel shows while nothing is
// selected; null without a tool manager or for a tool that has none.
std::shared_ptr<PlanRecord> next_object_of(const PlanToolManager *tool_manager);

} // namespace plan_panel_fields
