/*
 * Turns two sliders and a check box into image adjustment settings and back. Changing a control
 * emits adjustment_changed without a value, and the listener then calls get_values for the whole
 * set. In the other direction set_values moves the controls, which announce themselves in the same
 * way, and reset_values goes through it too.
 */
#include "panels/image_adjustment_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

constexpr int SLIDER_MIN = 50;
constexpr int SLIDER_MAX = 150;
constexpr int NEUTRAL = 100;

QSlider *make_slider(QWidget *parent, const QString &name)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    // The range has to come before the value. A new QSlider runs from 0 to 99, so setting 100
    // first would leave it at 99.
    slider->setRange(SLIDER_MIN, SLIDER_MAX);
    slider->setValue(NEUTRAL);
    return slider;
}

} // namespace

int adjustment_slider_value(double factor)
{
    // Tested first because NaN would slip past both comparisons below, and converting it to int is
    // undefined.
    if (!std::isfinite(factor))
        return NEUTRAL;
    // 1.234 becomes 123 and 1.125 becomes 113, as halves round away from zero. A factor of 9 gives
    // 900 here and is cut to 150 by the slider itself.
    const double scaled = std::round(factor * 100.0);
    // Far-out factors still clamp, without overflowing the conversion.
    if (scaled <= double(INT_MIN))
        return INT_MIN;
    if (scaled >= double(INT_MAX))
        return INT_MAX;
    return int(scaled);
}

ImageAdjustmentPanel::ImageAdjustmentPanel(QWidget *main_window_widget, QWidget *parent)
    : QWidget(parent)
    , main_window(main_window_widget)
{
    brightness_slider = make_slider(this, QStringLiteral("brightness_slider"));
    contrast_slider = make_slider(this, QStringLiteral("contrast_slider"));
    // "&&" shows one ampersand: a single one would underline the next letter as a shortcut.
    grayscale_check = new QCheckBox(QStringLiteral("Noir && Blanc"), this);
    grayscale_check->setObjectName(QStringLiteral("grayscale_check"));
    reset_button = new QPushButton(QStringLiteral("Réinitialiser"), this);
    reset_button->setObjectName(QStringLiteral("reset_button"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 10, 5, 10);
    layout->setSpacing(10);
    layout->addWidget(new QLabel(QStringLiteral("Luminosité\u00a0:"), this));
    layout->addWidget(brightness_slider);
    layout->addWidget(new QLabel(QStringLiteral("Contraste\u00a0:"), this));
    layout->addWidget(contrast_slider);
    // One above the other: side by side they would keep the dock wider than its narrowest width.
    layout->addWidget(grayscale_check);
    layout->addWidget(reset_button, 0, Qt::AlignLeft);
    layout->addStretch();

    // The sliders and the check box send a number that adjustment_changed does not take; Qt drops
    // the extra argument.
    connect(brightness_slider, &QSlider::valueChanged, this, &ImageAdjustmentPanel::adjustment_changed);
    connect(contrast_slider, &QSlider::valueChanged, this, &ImageAdjustmentPanel::adjustment_changed);
    connect(grayscale_check, &QCheckBox::stateChanged, this, &ImageAdjustmentPanel::adjustment_changed);
    connect(reset_button, &QPushButton::clicked, this, &ImageAdjustmentPanel::reset_values);

    // The panel starts disabled, until a call to update_state(true).
    update_state(false);
}

ImageAdjustmentSettings ImageAdjustmentPanel::get_values() const
{
    ImageAdjustmentSettings settings;
    // Dividing by 100.0 keeps the fraction: 85 gives 0.85, where whole-number division would give
    // 0.
    settings.brightness = brightness_slider->value() / 100.0;
    settings.contrast = contrast_slider->value() / 100.0;
    settings.grayscale = grayscale_check->isChecked();
    return settings;
}

void ImageAdjustmentPanel::set_values(const ImageAdjustmentSettings &settings)
{
    // The controls change one after another, so a listener that reads get_values on the first
    // signal sees the new brightness with the old contrast. The last signal finds the full set. A
    // control already at its value stays silent.
    brightness_slider->setValue(adjustment_slider_value(settings.brightness));
    contrast_slider->setValue(adjustment_slider_value(settings.contrast));
    grayscale_check->setChecked(settings.grayscale);
}

void ImageAdjustmentPanel::reset_values()
{
    // Relies on the defaults of ImageAdjustmentSettings being the neutral settings.
    set_values(ImageAdjustmentSettings {});
}

void ImageAdjustmentPanel::update_state(bool enabled)
{
    // This stops user input only; set_values still moves disabled controls, and they still emit.
    brightness_slider->setEnabled(enabled);
    contrast_slider->setEnabled(enabled);
    grayscale_check->setEnabled(enabled);
    reset_button->setEnabled(enabled);
}

#include "moc_image_adjustment_panel.cpp"
