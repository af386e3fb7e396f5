#pragma once

#include "project/image_adjustment_settings.h"

#include <QWidget>

class QCheckBox;
class QPushButton;
class QSlider;

// The controls of the "Ajustement de l'Image" dock: brightness and contrast of the annotation
// background (slider value v is the factor v / 100, 50 to 150) and its black-and-white rendering.
// The panel keeps no settings of its own: every change of a control is announced by
// adjustment_changed, which the shell connects to the main window's on_image_adjustment_changed.
class ImageAdjustmentPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ImageAdjustmentPanel(QWidget *main_window, QWidget *parent = nullptr);

    ImageAdjustmentSettings get_values() const;
    // Factors times 100, rounded to the nearest whole number and held within 50..150 by the
    // sliders. Signals are not held back: each control whose value changes announces it.
    void set_values(const ImageAdjustmentSettings &settings);
    // Brightness and contrast 100, grey off, announced as above.
    void reset_values();
    // Enables or disables the four controls together.
    void update_state(bool enabled);

    QWidget *main_window = nullptr;
    QSlider *brightness_slider = nullptr;
    QSlider *contrast_slider = nullptr;
    QCheckBox *grayscale_check = nullptr;
    QPushButton *reset_button = nullptr;

signals:
    // A control changed (emitted for every value a dragged slider passes).
    void adjustment_changed();
};

// The slider value of a factor: times 100, rounded; non-finite factors give neutral 100.
int adjustment_slider_value(double factor);
