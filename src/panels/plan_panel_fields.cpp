/*
 * Builds fields for the plan panels and converts between stored values and shown ones: sizes go
 * from plan units to centimetres and back, colours become a button's style sheet. Sizes are
 * written with the box's signals blocked, so showing a record does not come back as an edit.
 */
#include "panels/plan_panel_fields.h"

#include "panels/panel_widgets.h"
#include "plan/plan_tool_manager.h"
#include "plan/plan_units.h"
#include "project/record.h"

#include <QColor>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

namespace plan_panel_fields {

void describe(QWidget *widget, const char *name, const QString &tooltip, const QString &accessible)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setToolTip(tooltip);
    widget->setAccessibleName(accessible);
}

QDoubleSpinBox *size_spin(QWidget *parent, const char *name, double minimum_cm, double maximum_cm,
    const QString &tooltip, const QString &accessible)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(minimum_cm, maximum_cm);
    box->setSuffix(QStringLiteral(" cm"));
    describe(box, name, tooltip, accessible);
    return box;
}

void show_plan_size(QDoubleSpinBox *box, double units)
{
    set_quietly(box, plan_units_to_centimetres(units));
}

double plan_size(const QDoubleSpinBox *box)
{
    return centimetres_to_plan_units(box->value());
}

// With two decimals the scale is 100: a size of 12.3456 cm rounds to 12.35, which the box shows
// too, so nothing differs. A size of 600 cm in a box limited to 500 compares 500 with 600 and
// counts as different.
bool shows_other_size(const QDoubleSpinBox *box, double units)
{
    // Rounded to the shown decimals; a size outside the range shows clamped, which differs.
    const double scale = std::pow(10.0, box->decimals());
    return box->value() != std::round(plan_units_to_centimetres(units) * scale) / scale;
}

std::shared_ptr<PlanRecord> next_object_of(const PlanToolManager *tool_manager)
{
    return tool_manager ? tool_manager->next_object() : nullptr;
}

QPushButton *color_button(QWidget *parent, const QString &text, const QString &tooltip, const QString &accessible)
{
    auto *button = new QPushButton(text, parent);
    describe(button, "color_button", tooltip, accessible);
    return button;
}

void show_color(QPushButton *button, const QString &color_hex)
{
    if (!button)
        return;
    QString sheet = swatch_style_sheet(color_hex);
    // A colour the swatch refuses shows no background: the theme's text colour stays readable.
    const QColor color(color_hex.trimmed());
    // The swatch writes an accepted colour in the same lower-case "#rrggbb" form that name()
    // gives, so its text is found in the sheet.
    if (color.isValid() && sheet.contains(color.name(QColor::HexRgb))) {
        // Pure yellow gives 0.299 + 0.587 = 0.886 and black text, pure blue 0.114 and white text.
        // The weights and the limit equal those of text_colour_on; change them together.
        const double luminance = 0.299 * color.redF() + 0.587 * color.greenF() + 0.114 * color.blueF();
        const bool dark = luminance < 0.55;
        sheet += dark ? QStringLiteral(" color: #ffffff;") : QStringLiteral(" color: #000000;");
    }
    button->setStyleSheet(sheet);
}

void set_quietly(QDoubleSpinBox *box, double value)
{
    const QSignalBlocker quiet(box);
    box->setValue(value);
}

} // namespace plan_panel_fields
