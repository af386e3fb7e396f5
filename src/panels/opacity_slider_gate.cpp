/*
 * Turns slider signals into edits: valueChanged updates the label and, while the handle is up,
 * announces; sliderPressed stores the starting value that sliderReleased compares with.
 */
#include "panels/opacity_slider_gate.h"

#include "panels/panel_widgets.h"

#include <QLabel>
#include <QSlider>

OpacitySliderGate::OpacitySliderGate(QSlider *slider, QLabel *value_label, std::function<void(int)> announce)
    : QObject(slider)
    , slider_(slider)
    , value_label_(value_label)
    , announce_(std::move(announce))
{
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        show_value(value);
        if (!slider_->isSliderDown())
            announce_(value);
    });
    connect(slider_, &QSlider::sliderPressed, this, [this] { pressed_value_ = slider_->value(); });
    // A drag from 200 to 120 and back to 200 announces nothing.
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (slider_->value() != pressed_value_)
            announce_(slider_->value());
    });
}

void OpacitySliderGate::show_value(int value)
{
    value_label_->setText(opacity_percent_text(value));
}

#include "moc_opacity_slider_gate.cpp"
