/*
 * Handles the colour and opacity controls of a page and sends their edits through report_change. A
 * derived page makes both controls first, then calls connect_look, and only then show_look, which
 * uses the gate connect_look creates. An edit that may be reported is noted, then emitted with its
 * key and value, then as a plain change.
 */
#include "panels/filled_area_properties_panel.h"

#include "panels/annotation_panel_fields.h"
#include "panels/opacity_slider_gate.h"
#include "panels/panel_widgets.h"
#include "panels/pending_input.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

FilledAreaPropertiesPanel::FilledAreaPropertiesPanel(Look look, QString initial_color, QWidget *parent)
    : QWidget(parent)
    , look_(std::move(look))
    , current_color_(std::move(initial_color))
{ }

QPushButton *FilledAreaPropertiesPanel::make_color_button(
    QWidget *parent, const QString &tooltip, const QString &accessible)
{
    color_button = new QPushButton(look_.color_text, parent);
    annotation_panel_fields::describe(color_button, "color_button", tooltip, accessible);
    return color_button;
}

void FilledAreaPropertiesPanel::make_opacity_slider(
    QWidget *parent, const QString &tooltip, const QString &accessible, const QString &value_accessible)
{
    opacity_slider = new QSlider(Qt::Horizontal, parent);
    opacity_slider->setRange(0, 255);
    annotation_panel_fields::describe(opacity_slider, "opacity_slider", tooltip, accessible);
    opacity_slider->setAccessibleDescription(tooltip);
    opacity_value_label = new QLabel(QStringLiteral("0 %"), parent);
    opacity_value_label->setObjectName(QStringLiteral("panelFieldLabel"));
    opacity_value_label->setAccessibleName(value_accessible);
}

void FilledAreaPropertiesPanel::connect_look()
{
    const QString opacity_field = QString::fromLatin1(look_.opacity_field);
    opacity_gate_ = new OpacitySliderGate(
        opacity_slider, opacity_value_label, [this, opacity_field](int value) { report_change(opacity_field, value); });
    connect(color_button, &QPushButton::clicked, this, &FilledAreaPropertiesPanel::choose_color);
}

void FilledAreaPropertiesPanel::show_look(const QString &color, int opacity)
{
    // Blocking the slider keeps a shown value from being taken for an edit, so the percentage
    // label has to be updated by hand below.
    const QSignalBlocker quiet(opacity_slider);
    opacity_slider->setValue(opacity);
    // Read back from the slider, which clamps to its range: an opacity of 300 is labelled as 255.
    opacity_gate_->show_value(opacity_slider->value());
    current_color_ = color;
    color_button->setStyleSheet(colour_button_style(color));
}

void FilledAreaPropertiesPanel::report_change(const QString &key, const QVariant &value)
{
    // Tested before note_choice, so a value the page does not report is not remembered as a choice
    // either.
    if (!page_reports_edits(this))
        return;
    note_choice(key, value);
    emit property_value_changed(key, value);
    emit property_changed();
}

// Does nothing by default, for pages that remember no choices.
void FilledAreaPropertiesPanel::note_choice(const QString &, const QVariant &)
{ }

void FilledAreaPropertiesPanel::choose_color()
{
    const std::optional<QString> name = choose_other_colour(current_color_, this, look_.color_dialog_title);
    if (!name)
        return;
    // Stored before the report, so a slot that calls current_color() already gets the new colour.
    current_color_ = *name;
    color_button->setStyleSheet(colour_button_style(*name));
    report_change(QStringLiteral("color_hex"), *name);
}

bool FilledAreaPropertiesPanel::set_compact_look(bool compact)
{
    // The false result lets a page skip rearranging its own fields. A first call with false also
    // ends here, as the button is made with its full text.
    if (compact == compact_)
        return false;
    compact_ = compact;
    color_button->setText(compact ? look_.compact_color_text : look_.color_text);
    return true;
}

#include "moc_filled_area_properties_panel.cpp"
